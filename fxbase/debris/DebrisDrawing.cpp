#include "fxbase/debris/DebrisDrawing.h"

#include <algorithm>
#include <string>

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

Size DebrisTileCount(int viewportWidth, int viewportHeight) {
  auto count = [](int pixels) {
    return std::max(1, (std::max(pixels, 0) + kDebrisTilePixels - 1) / kDebrisTilePixels);
  };
  return {count(viewportWidth), count(viewportHeight)};
}

bool DebrisDrawing::Compile() { return CompileWith(shadertext::shaders_passes_debris_draw_frag); }

bool DebrisDrawing::CompileWith(std::string_view drawText) {
  std::string library(shadertext::shaders_passes_debris_common);
  library.append(shadertext::shaders_passes_debris_piece);
  if (!tiles_.Compile(shadertext::shaders_passes_debris_tiles_frag, library) ||
      !program_.Compile(drawText, library)) {
    Release();
    return false;
  }
  using T = TileUniforms;
  static constexpr UniformName<T> kTileUniforms[] = {
      {"s0Tex", &T::s0Tex},   {"s1Tex", &T::s1Tex},       {"s2Tex", &T::s2Tex},
      {"s3Tex", &T::s3Tex},   {"lastDt", &T::lastDt},     {"aspect", &T::aspect},
      {"mStretch", &T::mStretch}, {"mExpand", &T::mExpand}, {"mFlutA", &T::mFlutA},
      {"tileCount", &T::tileCount},
  };
  tiles_.FindUniforms(kTileUniforms, tileLoc_);
  using U = Uniforms;
  static constexpr UniformName<U> kUniforms[] = {
      {"fxTex", &U::fxTex},       {"atlasTex", &U::atlasTex},   {"s0Tex", &U::s0Tex},
      {"s1Tex", &U::s1Tex},       {"s2Tex", &U::s2Tex},         {"s3Tex", &U::s3Tex},
      {"tileTex", &U::tileTex},   {"tileCount", &U::tileCount}, {"lastDt", &U::lastDt},
      {"aspect", &U::aspect},     {"ptime", &U::ptime},         {"mLife", &U::mLife},
      {"mStretch", &U::mStretch}, {"mExpand", &U::mExpand},     {"mTwinkle", &U::mTwinkle},
      {"mAdditive", &U::mAdditive}, {"mQuant", &U::mQuant},     {"mFlutA", &U::mFlutA},
      {"mFlutW", &U::mFlutW},     {"mShape", &U::mShape},
  };
  program_.FindUniforms(kUniforms, loc_);
  return true;
}

void DebrisDrawing::Release() {
  tiles_.Release();
  program_.Release();
  tileTarget_.Release();
}

bool DebrisDrawing::EnsureTiles(int viewportWidth, int viewportHeight) {
  const Size want = DebrisTileCount(viewportWidth, viewportHeight);
  if (tileTarget_.Exists() && tileTarget_.GetWidth() == want.width &&
      tileTarget_.GetHeight() == want.height) {
    return true;
  }
  tileTarget_.Release();
  return tileTarget_.Initialise(want.width, want.height, GL_RGBA32F);
}

void DebrisDrawing::Run(const FrameContext& frame, const DebrisState& state, GLuint effect,
                        const Settings& s, const DebrisMaterial& m) {
  if (!Ready() || !tileTarget_.Exists()) return;
  const float tilesX = float(tileTarget_.GetWidth()), tilesY = float(tileTarget_.GetHeight());
  {
    PassScope pass(frame, PassTarget::Of(tileTarget_), tiles_);
    pass.Input(0, state.Current(0).GetTextureHandle(), tileLoc_.s0Tex);
    pass.Input(1, state.Current(1).GetTextureHandle(), tileLoc_.s1Tex);
    pass.Input(2, state.Current(2).GetTextureHandle(), tileLoc_.s2Tex);
    pass.Input(3, state.Current(3).GetTextureHandle(), tileLoc_.s3Tex);
    glUniform1f(tileLoc_.lastDt, s.dt);
    glUniform1f(tileLoc_.aspect, s.aspect);
    glUniform1f(tileLoc_.mStretch, m.stretch);
    glUniform1f(tileLoc_.mExpand, m.expand);
    glUniform1f(tileLoc_.mFlutA, m.flutA);
    glUniform2f(tileLoc_.tileCount, tilesX, tilesY);
    pass.Draw();
  }
  PassScope pass(frame, PassTarget::Host(), program_);
  pass.Input(0, effect, loc_.fxTex);
  pass.Input(1, state.Current(DebrisState::kAtlas).GetTextureHandle(), loc_.atlasTex);
  pass.Input(2, state.Current(0).GetTextureHandle(), loc_.s0Tex);
  pass.Input(3, state.Current(1).GetTextureHandle(), loc_.s1Tex);
  pass.Input(4, state.Current(2).GetTextureHandle(), loc_.s2Tex);
  pass.Input(5, state.Current(3).GetTextureHandle(), loc_.s3Tex);
  pass.Input(6, tileTarget_.GetTextureHandle(), loc_.tileTex);
  glUniform2f(loc_.tileCount, tilesX, tilesY);
  glUniform1f(loc_.lastDt, s.dt);
  glUniform1f(loc_.aspect, s.aspect);
  glUniform1f(loc_.ptime, s.ptime);
  glUniform1f(loc_.mLife, m.life);
  glUniform1f(loc_.mStretch, m.stretch);
  glUniform1f(loc_.mExpand, m.expand);
  glUniform1f(loc_.mTwinkle, m.twinkle);
  glUniform1f(loc_.mAdditive, m.additive);
  glUniform1f(loc_.mQuant, m.quant);
  glUniform1f(loc_.mFlutA, m.flutA);
  glUniform1f(loc_.mFlutW, m.flutW);
  glUniform1i(loc_.mShape, m.shape);
  pass.Draw();
}

}  // namespace fxbase
