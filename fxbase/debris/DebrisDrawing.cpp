#include "fxbase/debris/DebrisDrawing.h"

#include <string>

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool DebrisDrawing::Compile() {
  std::string library(shadertext::shaders_passes_debris_common);
  library.append(shadertext::shaders_passes_debris_piece);
  if (!program_.Compile(shadertext::shaders_passes_debris_draw_frag, library)) return false;
  using U = Uniforms;
  static constexpr UniformName<U> kUniforms[] = {
      {"fxTex", &U::fxTex},       {"atlasTex", &U::atlasTex},   {"s0Tex", &U::s0Tex},
      {"s1Tex", &U::s1Tex},       {"s2Tex", &U::s2Tex},         {"s3Tex", &U::s3Tex},
      {"lastDt", &U::lastDt},     {"aspect", &U::aspect},       {"ptime", &U::ptime},
      {"mLife", &U::mLife},       {"mStretch", &U::mStretch},   {"mExpand", &U::mExpand},
      {"mTwinkle", &U::mTwinkle}, {"mAdditive", &U::mAdditive}, {"mQuant", &U::mQuant},
      {"mFlutA", &U::mFlutA},     {"mFlutW", &U::mFlutW},       {"mShape", &U::mShape},
  };
  program_.FindUniforms(kUniforms, loc_);
  return true;
}

void DebrisDrawing::Run(const FrameContext& frame, const DebrisState& state, GLuint effect,
                        const Settings& s, const DebrisMaterial& m) {
  if (!program_.Ready()) return;
  PassScope pass(frame, PassTarget::Host(), program_);
  pass.Input(0, effect, loc_.fxTex);
  pass.Input(1, state.Current(DebrisState::kAtlas).GetTextureHandle(), loc_.atlasTex);
  pass.Input(2, state.Current(0).GetTextureHandle(), loc_.s0Tex);
  pass.Input(3, state.Current(1).GetTextureHandle(), loc_.s1Tex);
  pass.Input(4, state.Current(2).GetTextureHandle(), loc_.s2Tex);
  pass.Input(5, state.Current(3).GetTextureHandle(), loc_.s3Tex);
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
