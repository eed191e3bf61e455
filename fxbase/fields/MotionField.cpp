#include "fxbase/fields/MotionField.h"

#include <algorithm>
#include <cmath>

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

float MotionDecayFor(float motionDecay, float dt) {
  const float d = std::isnan(motionDecay) ? 0.f : std::clamp(motionDecay, 0.f, 0.999f);
  return std::pow(d, 60.f * dt);
}

bool MotionField::Compile() {
  if (!program_.Compile(shadertext::shaders_passes_motion_frag,
                        shadertext::shaders_passes_host_texel)) {
    return false;
  }
  static constexpr UniformName<Uniforms> kUniforms[] = {
      {"inputTexture", &Uniforms::inputTexture}, {"prevTex", &Uniforms::prevTex},
      {"maxUV", &Uniforms::maxUV},               {"fieldTexel", &Uniforms::fieldTexel},
      {"sens", &Uniforms::sens},                 {"decay", &Uniforms::decay},
      {"warm", &Uniforms::warm},
  };
  program_.FindUniforms(kUniforms, loc_);
  return true;
}

void MotionField::Run(const FrameContext& frame, FieldTargets& t, float sens, float decay) {
  TargetPair& pair = t.motion;
  if (!program_.Ready() || !pair.AllExist()) return;
  {
    PassScope pass(frame, PassTarget::Of(pair.Next()), program_);
    pass.Input(0, frame.input, loc_.inputTexture);
    pass.Input(1, pair.Current().GetTextureHandle(), loc_.prevTex);
    glUniform2f(loc_.maxUV, frame.maxU, frame.maxV);
    glUniform2f(loc_.fieldTexel, 1.f / float(t.size.width), 1.f / float(t.size.height));
    glUniform1f(loc_.sens, sens);
    glUniform1f(loc_.decay, decay);
    glUniform1f(loc_.warm, pair.Warm() ? 1.f : 0.f);
    pass.Draw();
  }
  pair.Flip();
}

}  // namespace fxbase
