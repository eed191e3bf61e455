#include "fxbase/debris/DebrisDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

namespace {

// What the reach, bare and drawing passes put in front of their text.
std::string PieceLibrary(int shape, bool lit, bool floor) {
  std::string library(fxtext::passes_debris_common);
  library.append("#define FX_DEBRIS_SHAPE ").append(std::to_string(shape)).append("\n");
  library.append("#define FX_DEBRIS_LIT ").append(lit ? "1" : "0").append("\n");
  library.append("#define FX_DEBRIS_FLOOR ").append(floor ? "1" : "0").append("\n");
  library.append("#define FX_DEBRIS_TABLE_ROWS ")
      .append(std::to_string(kDebrisTableRows))
      .append("\n");
  library.append(fxtext::passes_debris_piece);
  return library;
}

// The frame viewport, from which the drawing programs find each pixel's uv.
void SetFrameViewport(GLint location, const FrameContext& frame) {
  glUniform4f(location, float(frame.viewport[0]), float(frame.viewport[1]),
              float(frame.viewport[2]), float(frame.viewport[3]));
}

}  // namespace

Size DebrisTileCount(int viewportWidth, int viewportHeight) {
  auto count = [](int pixels) {
    return std::max(1, (std::max(pixels, 0) + kDebrisTilePixels - 1) / kDebrisTilePixels);
  };
  return {count(viewportWidth), count(viewportHeight)};
}

Size DebrisBlockCount(Size tiles) {
  auto count = [](int n) {
    return std::max(1, (std::max(n, 0) + kDebrisBlockTiles - 1) / kDebrisBlockTiles);
  };
  return {count(tiles.width), count(tiles.height)};
}

int DebrisFloorTileRows(int viewportHeight) {
  const int rows = DebrisTileCount(1, viewportHeight).height;
  const int strip = int(std::ceil(0.08 * std::max(viewportHeight, 0) / kDebrisTilePixels));
  return std::min(rows, strip + 1);
}

bool DebrisDrawing::Lit(const DebrisMaterial& m) {
  return !(m.shape == kShapeLightPoint || m.shape == kShapeSpark ||
           (m.shape == kShapeCloud && m.additive >= 0.5f));
}

// The bounds cost the tile list reads per piece and tile; they pay where
// they leave out many tiles: long streaks and small squares, and the big
// soft clouds, each drawn over many tiles by many pixels.
int DebrisDrawing::TileBounds(const DebrisMaterial& m) {
  if (m.shape == kShapeSpark || m.shape == kShapeDigital) return 1;
  return m.shape == kShapeCloud ? 2 : 0;
}

int DebrisDrawing::ProgramKind(const DebrisMaterial& m) {
  if (m.shape < 0 || m.shape >= kShapeKinds) return -1;
  return 2 * m.shape + (Lit(m) ? 1 : 0);
}

bool DebrisDrawing::Ready(const DebrisMaterial& m) const {
  const int kind = ProgramKind(m);
  bool tilesReady = true;
  for (const PassProgram& program : tiles_) tilesReady = tilesReady && program.Ready();
  return kind >= 0 && reach_.Ready() && tilesReady && bare_.Ready() && pointArray_ != 0 &&
         programs_[ProgramIndex(kind, true)].Ready() &&
         (wholeViewport_[kind] || programs_[ProgramIndex(kind, false)].Ready());
}

// The programs and the vertex array that do not depend on the material.
bool DebrisDrawing::CompileShared() {
  if (!reach_.Ready()) {
    if (!reach_.Compile(fxtext::passes_debris_reach_frag, PieceLibrary(0, true, true))) {
      return false;
    }
    using R = ReachUniforms;
    static constexpr UniformName<R> kReachUniforms[] = {
        {"s0Tex", &R::s0Tex},         {"s1Tex", &R::s1Tex},       {"s2Tex", &R::s2Tex},
        {"s3Tex", &R::s3Tex},         {"atlasTex", &R::atlasTex}, {"lastDt", &R::lastDt},
        {"aspect", &R::aspect},       {"ptime", &R::ptime},       {"mLife", &R::mLife},
        {"mStretch", &R::mStretch},   {"mExpand", &R::mExpand},   {"mTwinkle", &R::mTwinkle},
        {"mQuant", &R::mQuant},       {"mFlutA", &R::mFlutA},     {"mFlutW", &R::mFlutW},
        {"shapeKind", &R::shapeKind},
    };
    reach_.FindUniforms(kReachUniforms, reachLoc_);
  }
  for (int pass = 0; pass <= kBlockPass; ++pass) {
    if (tiles_[pass].Ready()) continue;
    std::string defines = "#define FX_DEBRIS_TABLE_ROWS " + std::to_string(kDebrisTableRows) + "\n";
    defines.append("#define FX_DEBRIS_BOUNDS ")
        .append(std::to_string(pass == kBlockPass ? 0 : pass))
        .append("\n#define FX_DEBRIS_COARSE ")
        .append(pass == kBlockPass ? "1\n" : "0\n")
        .append("#define FX_DEBRIS_BLOCK_TILES ")
        .append(std::to_string(kDebrisBlockTiles))
        .append("\n");
    defines.append(fxtext::passes_debris_common);
    if (!tiles_[pass].Compile(fxtext::passes_debris_tiles_frag, defines)) {
      return false;
    }
    using T = TileUniforms;
    static constexpr UniformName<T> kTileUniforms[] = {{"aspect", &T::aspect},
                                                       {"tileSpan", &T::tileSpan},
                                                       {"coarseTex", &T::coarseTex},
                                                       {"pieceTex", &T::pieceTex}};
    tiles_[pass].FindUniforms(kTileUniforms, tileLoc_[pass]);
  }
  if (pointArray_ == 0) {
    glGenVertexArrays(1, &pointArray_);
    if (pointArray_ == 0) return false;
  }
  if (!bare_.Ready()) {
    if (!bare_.Compile(fxtext::passes_debris_bare_frag, PieceLibrary(0, true, true))) {
      return false;
    }
    using B = BareUniforms;
    static constexpr UniformName<B> kBareUniforms[] = {{"fxTex", &B::fxTex},
                                                       {"frameViewport", &B::frameViewport}};
    bare_.FindUniforms(kBareUniforms, bareLoc_);
  }
  return true;
}

bool DebrisDrawing::Compile(const DebrisMaterial& m) {
  const int kind = ProgramKind(m);
  if (kind < 0 || !CompileShared()) return false;
  for (const bool floor : {false, true}) {
    const int program = ProgramIndex(kind, floor);
    if (!programs_[program].Compile(fxtext::passes_debris_draw_vert,
                                    fxtext::passes_debris_draw_frag,
                                    PieceLibrary(m.shape, Lit(m), floor)) ||
        !AfterCompile(program)) {
      return false;
    }
  }
  wholeViewport_[kind] = false;
  return true;
}

bool DebrisDrawing::CompileWith(std::string_view drawText, const DebrisMaterial& m) {
  const int kind = ProgramKind(m);
  if (kind < 0 || !CompileShared()) return false;
  const int program = ProgramIndex(kind, true);
  if (!programs_[program].Compile(drawText, PieceLibrary(m.shape, Lit(m), true))) return false;
  wholeViewport_[kind] = true;
  return AfterCompile(program);
}

bool DebrisDrawing::AfterCompile(int program) {
  using U = Uniforms;
  static constexpr UniformName<U> kUniforms[] = {
      {"fxTex", &U::fxTex},         {"atlasTex", &U::atlasTex},           {"tileTex", &U::tileTex},
      {"pieceTex", &U::pieceTex},   {"tileCount", &U::tileCount},         {"aspect", &U::aspect},
      {"mAdditive", &U::mAdditive}, {"frameViewport", &U::frameViewport},
  };
  programs_[program].FindUniforms(kUniforms, loc_[program]);
  return true;
}

void DebrisDrawing::Release() {
  reach_.Release();
  for (PassProgram& program : tiles_) program.Release();
  bare_.Release();
  if (pointArray_ != 0) glDeleteVertexArrays(1, &pointArray_);
  pointArray_ = 0;
  for (PassProgram& program : programs_) program.Release();
  pieceTable_.Release();
  if (pieceTexture_ != 0) glDeleteTextures(1, &pieceTexture_);
  pieceTexture_ = 0;
  if (pieceBuffer_ != 0) glDeleteBuffers(1, &pieceBuffer_);
  pieceBuffer_ = 0;
  tileTargets_.Release();
  blockTargets_.Release();
}

bool DebrisDrawing::EnsureTiles(int viewportWidth, int viewportHeight) {
  if (!pieceTable_.Exists() &&
      !pieceTable_.Initialise(kDebrisPieces, kDebrisTableRows, GL_RGBA32F)) {
    return false;
  }
  if (pieceBuffer_ == 0) {
    // Made through the pixel-pack binding, which the copy uses, and left
    // unbound as the host had it; its size tells whether GL made it.
    const GLsizeiptr bytes = GLsizeiptr(kDebrisPieces) * kDebrisTableRows * 4 * sizeof(float);
    glGenBuffers(1, &pieceBuffer_);
    if (pieceBuffer_ == 0) return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pieceBuffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_COPY);
    GLint made = 0;
    glGetBufferParameteriv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &made);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (made != bytes) {
      glDeleteBuffers(1, &pieceBuffer_);
      pieceBuffer_ = 0;
      return false;
    }
  }
  if (pieceTexture_ == 0) {
    glGenTextures(1, &pieceTexture_);
    if (pieceTexture_ == 0) return false;
    glBindTexture(GL_TEXTURE_BUFFER, pieceTexture_);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, pieceBuffer_);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
  }
  const Size want = DebrisTileCount(viewportWidth, viewportHeight);
  const Size blocks = DebrisBlockCount(want);
  return tileTargets_.Ensure(want.width, want.height, GL_RGBA32F) &&
         blockTargets_.Ensure(blocks.width, blocks.height, GL_RGBA32F);
}

void DebrisDrawing::CopyPieceTable(const FrameContext& frame) const {
  // A copy between GL objects (texel ( piece, row ) lands at row * 96 +
  // piece); nothing comes back to the CPU.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pieceTable_.GetGLID());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pieceBuffer_);
  glReadPixels(0, 0, kDebrisPieces, kDebrisTableRows, GL_RGBA, GL_FLOAT, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.hostReadFbo);
}

void DebrisDrawing::DrawBare(const FrameContext& frame, const Effect& effect) {
  // The effect target holds valid premultiplied colour (the main pass ends
  // in it), which the composite with no layers leaves as it is: at the
  // viewport's size that is a copy, and a framebuffer blit copies several
  // times faster than a full-viewport program on a software rasteriser. A
  // multisampled host framebuffer cannot take a blit.
  const int w = frame.viewport[2], h = frame.viewport[3];
  if (effect.framebuffer != 0 && effect.size.width == w && effect.size.height == h) {
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples == 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, effect.framebuffer);
      const GLint x = frame.viewport[0], y = frame.viewport[1];
      glBlitFramebuffer(0, 0, w, h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.hostReadFbo);
      return;
    }
  }
  PassScope bare(frame, PassTarget::Host(), bare_);
  bare.Input(0, effect.texture, bareLoc_.fxTex);
  SetFrameViewport(bareLoc_.frameViewport, frame);
  bare.Draw();
}

void DebrisDrawing::Run(const FrameContext& frame, const DebrisState& state, const Effect& fx,
                        const Settings& s, const DebrisMaterial& m) {
  const GLuint effect = fx.texture;
  if (!Ready(m) || !tileTargets_.Latest().Exists() || !blockTargets_.Latest().Exists() ||
      pieceBuffer_ == 0 || pieceTexture_ == 0) {
    return;
  }
  if (frame.viewport[2] <= 0 || frame.viewport[3] <= 0) return;  // no pixel to draw
  const int kind = ProgramKind(m);
  {
    PassScope pass(frame, PassTarget::Of(pieceTable_), reach_);
    pass.Input(0, state.Current(0).GetTextureHandle(), reachLoc_.s0Tex);
    pass.Input(1, state.Current(1).GetTextureHandle(), reachLoc_.s1Tex);
    pass.Input(2, state.Current(2).GetTextureHandle(), reachLoc_.s2Tex);
    pass.Input(3, state.Current(3).GetTextureHandle(), reachLoc_.s3Tex);
    pass.Input(4, state.Current(DebrisState::kAtlas).GetTextureHandle(), reachLoc_.atlasTex);
    glUniform1f(reachLoc_.lastDt, s.dt);
    glUniform1f(reachLoc_.aspect, s.aspect);
    glUniform1f(reachLoc_.ptime, s.ptime);
    glUniform1f(reachLoc_.mLife, m.life);
    glUniform1f(reachLoc_.mStretch, m.stretch);
    glUniform1f(reachLoc_.mExpand, m.expand);
    glUniform1f(reachLoc_.mTwinkle, m.twinkle);
    glUniform1f(reachLoc_.mQuant, m.quant);
    glUniform1f(reachLoc_.mFlutA, m.flutA);
    glUniform1f(reachLoc_.mFlutW, m.flutW);
    glUniform1i(reachLoc_.shapeKind, m.shape);
    pass.Draw();
  }
  CopyPieceTable(frame);
  // The tile list: the blocks' sets over all pieces, then each tile's from
  // its block's.
  for (const int pass : {kBlockPass, TileBounds(m)}) {
    const bool blocks = pass == kBlockPass;
    const TileUniforms& loc = tileLoc_[pass];
    PassScope scope(frame, PassTarget::Of(blocks ? blockTargets_.Latest() : tileTargets_.Latest()),
                    tiles_[pass]);
    if (!blocks) scope.Input(0, blockTargets_.Latest().GetTextureHandle(), loc.coarseTex);
    scope.InputBuffer(1, pieceTexture_, loc.pieceTex);
    const float span = float(blocks ? kDebrisTilePixels * kDebrisBlockTiles : kDebrisTilePixels);
    glUniform1f(loc.aspect, s.aspect);
    glUniform2f(loc.tileSpan, span / float(frame.viewport[2]), span / float(frame.viewport[3]));
    scope.Draw();
  }
  if (wholeViewport_[kind]) {
    DrawPieces(frame, ProgramIndex(kind, true), state, effect, s, m, 0, 0);
    return;
  }
  DrawBare(frame, fx);
  const GLsizei across = GLsizei(tileTargets_.Latest().GetWidth());
  const GLsizei floorTiles =
      across * std::min(DebrisFloorTileRows(frame.viewport[3]), tileTargets_.Latest().GetHeight());
  const GLsizei tiles = across * GLsizei(tileTargets_.Latest().GetHeight());
  DrawPieces(frame, ProgramIndex(kind, true), state, effect, s, m, 0, floorTiles);
  DrawPieces(frame, ProgramIndex(kind, false), state, effect, s, m, floorTiles, tiles - floorTiles);
}

void DebrisDrawing::DrawPieces(const FrameContext& frame, int program, const DebrisState& state,
                               GLuint effect, const Settings& s, const DebrisMaterial& m,
                               GLint firstTile, GLsizei count) {
  const float tilesX = float(tileTargets_.Latest().GetWidth()),
              tilesY = float(tileTargets_.Latest().GetHeight());
  const Uniforms& loc = loc_[program];
  PassScope pass(frame, PassTarget::Host(), programs_[program]);
  pass.Input(0, effect, loc.fxTex);
  pass.Input(1, state.Current(DebrisState::kAtlas).GetTextureHandle(), loc.atlasTex);
  pass.InputBuffer(2, pieceTexture_, loc.pieceTex);
  pass.Input(3, tileTargets_.Latest().GetTextureHandle(), loc.tileTex);
  glUniform2f(loc.tileCount, tilesX, tilesY);
  glUniform1f(loc.aspect, s.aspect);
  glUniform1f(loc.mAdditive, m.additive);
  SetFrameViewport(loc.frameViewport, frame);
  if (wholeViewport_[program / 2]) {
    pass.Draw();
  } else {
    pass.DrawPoints(pointArray_, firstTile, count);
  }
}

}  // namespace fxbase
