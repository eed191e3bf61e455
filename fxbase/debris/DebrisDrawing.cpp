/*
 * Draws the debris pieces into the host framebuffer. Each frame the reach pass turns the state
 * into a table of per-piece rows, and the table is copied on the GPU into a buffer read through a
 * texture buffer. Two tile passes then list the pieces per block and then per tile. The pieces are
 * drawn either by one program over the whole viewport or, after the bare picture, as one point per
 * tile, with the bottom rows using the floor program.
 */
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
  // The defines come before the piece text so it can test them; the reach and bare programs pass
  // shape 0, lit and floor as fixed values.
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
void SetFrameViewport(PassScope& pass, const FrameContext& frame) {
  pass.Set("frameViewport", float(frame.viewport[0]), float(frame.viewport[1]),
           float(frame.viewport[2]), float(frame.viewport[3]));
}

}  // namespace

Size DebrisTileCount(int viewportWidth, int viewportHeight) {
  auto count = [](int pixels) {
    // Ceiling division with a floor of one tile: a size of 0 or less gives 1, and
    // kDebrisTilePixels + 1 pixels give 2.
    return std::max(1, (std::max(pixels, 0) + kDebrisTilePixels - 1) / kDebrisTilePixels);
  };
  return {count(viewportWidth), count(viewportHeight)};
}

Size DebrisBlockCount(Size tiles) {
  auto count = [](int n) {
    // The same ceiling count, grouping kDebrisBlockTiles tiles into a block.
    return std::max(1, (std::max(n, 0) + kDebrisBlockTiles - 1) / kDebrisBlockTiles);
  };
  return {count(tiles.width), count(tiles.height)};
}

int DebrisFloorTileRows(int viewportHeight) {
  const int rows = DebrisTileCount(1, viewportHeight).height;
  // The strip is the bottom 8% of the height in whole tiles, plus one row, capped at all rows; a
  // height of 1000 gives ceil(80 / kDebrisTilePixels) + 1 rows.
  const int strip = int(std::ceil(0.08 * std::max(viewportHeight, 0) / kDebrisTilePixels));
  return std::min(rows, strip + 1);
}

bool DebrisDrawing::Lit(const DebrisMaterial& m) {
  // Light points, sparks and clouds with additive at 0.5 or above are unlit; every other shape is
  // lit.
  return !(m.shape == kShapeLightPoint || m.shape == kShapeSpark ||
           (m.shape == kShapeCloud && m.additive >= 0.5f));
}

// The bounds cost the tile list reads per piece and tile; they pay where
// they leave out many tiles: long streaks and small squares, and the big
// soft clouds, each drawn over many tiles by many pixels.
int DebrisDrawing::TileBounds(const DebrisMaterial& m) {
  // The result selects the tile-list program in tiles_ and is its FX_DEBRIS_BOUNDS value.
  if (m.shape == kShapeSpark || m.shape == kShapeDigital) return 1;
  return m.shape == kShapeCloud ? 2 : 0;
}

int DebrisDrawing::ProgramKind(const DebrisMaterial& m) {
  if (m.shape < 0 || m.shape >= kShapeKinds) return -1;
  // Two programs per shape, with lit ones odd: shape 3 lit gives kind 7. An out-of-range shape
  // gives -1, which Ready and Compile reject.
  return 2 * m.shape + (Lit(m) ? 1 : 0);
}

bool DebrisDrawing::Ready(const DebrisMaterial& m) const {
  const int kind = ProgramKind(m);
  bool tilesReady = true;
  for (const PassProgram& program : tiles_) tilesReady = tilesReady && program.Ready();
  // The floor program is always needed; the other one only when the kind is drawn by tiles rather
  // than over the whole viewport.
  return kind >= 0 && reach_.Ready() && tilesReady && bare_.Ready() && pointArray_ != 0 &&
         programs_[ProgramIndex(kind, true)].Ready() &&
         (wholeViewport_[kind] || programs_[ProgramIndex(kind, false)].Ready());
}

// The programs and the vertex array that do not depend on the material.
bool DebrisDrawing::CompileShared() {
  if (!reach_.Ready() &&
      !reach_.Compile(fxtext::passes_debris_reach_frag, PieceLibrary(0, true, true))) {
    return false;
  }
  // One tile-list program per index up to kBlockPass, the block pass using bounds 0 and the coarse
  // define. Ready ones are skipped, so a retry compiles only what is missing.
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
    if (!tiles_[pass].Compile(fxtext::passes_debris_tiles_frag, defines)) return false;
  }
  if (pointArray_ == 0) {
    // The vertex array the point draws bind; zero means GL made none.
    glGenVertexArrays(1, &pointArray_);
    if (pointArray_ == 0) return false;
  }
  return bare_.Ready() ||
         bare_.Compile(fxtext::passes_debris_bare_frag, PieceLibrary(0, true, true));
}

bool DebrisDrawing::Compile(const DebrisMaterial& m) {
  const int kind = ProgramKind(m);
  if (kind < 0 || !CompileShared()) return false;
  // Both programs of the kind share the material's library and differ only in FX_DEBRIS_FLOOR.
  for (const bool floor : {false, true}) {
    if (!programs_[ProgramIndex(kind, floor)].Compile(fxtext::passes_debris_draw_frag,
                                                      PieceLibrary(m.shape, Lit(m), floor),
                                                      fxtext::passes_debris_draw_vert)) {
      return false;
    }
  }
  wholeViewport_[kind] = false;
  return true;
}

bool DebrisDrawing::CompileWith(std::string_view drawText, const DebrisMaterial& m) {
  const int kind = ProgramKind(m);
  if (kind < 0 || !CompileShared()) return false;
  // Only the floor slot gets the given text, as its fragment stage without the drawing vertex
  // text; wholeViewport_ then marks the kind as drawn in one pass over all pixels.
  if (!programs_[ProgramIndex(kind, true)].Compile(drawText, PieceLibrary(m.shape, Lit(m), true))) {
    return false;
  }
  wholeViewport_[kind] = true;
  return true;
}

void DebrisDrawing::Release() {
  reach_.Release();
  for (PassProgram& program : tiles_) program.Release();
  bare_.Release();
  if (pointArray_ != 0) glDeleteVertexArrays(1, &pointArray_);
  // Handles are zeroed so EnsureTiles and CompileShared make them anew after a release.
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
  // The piece table is kDebrisPieces texels wide, one per piece, and kDebrisTableRows high.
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
    // The texture reads the same buffer storage, so the copy into the buffer reaches the shaders
    // as pieceTex with no trip through the CPU.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, pieceBuffer_);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
  }
  const Size want = DebrisTileCount(viewportWidth, viewportHeight);
  const Size blocks = DebrisBlockCount(want);
  // Sized in tiles and blocks rather than pixels: one texel per tile or per block.
  return tileTargets_.Ensure(want.width, want.height, GL_RGBA32F) &&
         blockTargets_.Ensure(blocks.width, blocks.height, GL_RGBA32F);
}

void DebrisDrawing::CopyPieceTable(const FrameContext& frame) const {
  // A copy between GL objects (texel ( piece, row ) lands at row * 96 +
  // piece); nothing comes back to the CPU.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pieceTable_.GetGLID());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pieceBuffer_);
  // With a pack buffer bound, the null pointer means offset 0 into it.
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
  // The blit needs the effect target at exactly the viewport's size; otherwise the bare program
  // draws the picture.
  if (effect.framebuffer != 0 && effect.size.width == w && effect.size.height == h) {
    GLint samples = 0;
    // GL_SAMPLE_BUFFERS reports whether the bound draw framebuffer, the host's, is multisampled.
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
  bare.Input("fxTex", effect.texture);
  SetFrameViewport(bare, frame);
  bare.Draw();
}

void DebrisDrawing::Run(const FrameContext& frame, const DebrisState& state, const Effect& fx,
                        const Settings& s, const DebrisMaterial& m) {
  const GLuint effect = fx.texture;
  // A missing program, tile target or piece buffer skips the frame before anything is drawn into
  // the host framebuffer.
  if (!Ready(m) || !tileTargets_.Latest().Exists() || !blockTargets_.Latest().Exists() ||
      pieceBuffer_ == 0 || pieceTexture_ == 0) {
    return;
  }
  if (frame.viewport[2] <= 0 || frame.viewport[3] <= 0) return;  // no pixel to draw
  const int kind = ProgramKind(m);
  {
    // The reach pass fills the piece table from the four current state members, the atlas and the
    // material's parameters.
    PassScope pass(frame, PassTarget::Of(pieceTable_), reach_);
    pass.Input("s0Tex", state.Current(0).GetTextureHandle())
        .Input("s1Tex", state.Current(1).GetTextureHandle())
        .Input("s2Tex", state.Current(2).GetTextureHandle())
        .Input("s3Tex", state.Current(3).GetTextureHandle())
        .Input("atlasTex", state.Current(DebrisState::kAtlas).GetTextureHandle())
        .Set("lastDt", s.dt)
        .Set("aspect", s.aspect)
        .Set("ptime", s.ptime)
        .Set("mLife", m.life)
        .Set("mStretch", m.stretch)
        .Set("mExpand", m.expand)
        .Set("mTwinkle", m.twinkle)
        .Set("mQuant", m.quant)
        .Set("mFlutA", m.flutA)
        .Set("mFlutW", m.flutW)
        .Set("shapeKind", m.shape)
        .Draw();
  }
  // The copy sits between the reach pass that writes the table and the tile passes that read it
  // through pieceTex.
  CopyPieceTable(frame);
  // The tile list: the blocks' sets over all pieces, then each tile's from
  // its block's.
  for (const int pass : {kBlockPass, TileBounds(m)}) {
    const bool blocks = pass == kBlockPass;
    // span is the width of a block or tile in pixels; dividing by the viewport gives its size in
    // uv, e.g. one tile on a 1920-wide viewport spans kDebrisTilePixels / 1920.
    const float span = float(blocks ? kDebrisTilePixels * kDebrisBlockTiles : kDebrisTilePixels);
    PassScope scope(frame, PassTarget::Of(blocks ? blockTargets_.Latest() : tileTargets_.Latest()),
                    tiles_[pass]);
    // The tile pass reads the block lists written by the first iteration, which is why kBlockPass
    // comes first.
    if (!blocks) scope.Input("coarseTex", blockTargets_.Latest().GetTextureHandle());
    scope.InputBuffer("pieceTex", pieceTexture_)
        .Set("aspect", s.aspect)
        .Set("tileSpan", span / float(frame.viewport[2]), span / float(frame.viewport[3]))
        .Draw();
  }
  if (wholeViewport_[kind]) {
    // This path skips DrawBare and draws once with the floor slot's program.
    DrawPieces(frame, ProgramIndex(kind, true), state, effect, s, m, 0, 0);
    return;
  }
  // The bare picture goes under the pieces; the point draws then add the pieces tile by tile.
  DrawBare(frame, fx);
  const GLsizei across = GLsizei(tileTargets_.Latest().GetWidth());
  // Point indices start with the floor rows: 30 tiles across with 3 floor rows out of 17 give 90
  // floor points and 420 others.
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
  PassScope pass(frame, PassTarget::Host(), programs_[program]);
  pass.Input("fxTex", effect)
      .Input("atlasTex", state.Current(DebrisState::kAtlas).GetTextureHandle())
      .InputBuffer("pieceTex", pieceTexture_)
      .Input("tileTex", tileTargets_.Latest().GetTextureHandle())
      .Set("tileCount", tilesX, tilesY)
      .Set("aspect", s.aspect)
      .Set("mAdditive", m.additive);
  SetFrameViewport(pass, frame);
  // Whole-viewport programs run one pass over all pixels; the others draw count points from
  // firstTile, one per tile.
  if (wholeViewport_[program / 2]) {
    pass.Draw();
  } else {
    pass.DrawPoints(pointArray_, firstTile, count);
  }
}

}  // namespace fxbase
