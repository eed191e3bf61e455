#include "fxbase/fields/MotionField.h"

#include <algorithm>
#include <cmath>

#include "EmbeddedText.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

float MotionDecayFor(float motionDecay, float dt) {
  const float d = std::isnan(motionDecay) ? 0.f : std::clamp(motionDecay, 0.f, 0.999f);
  return std::pow(d, 60.f * dt);
}

bool MotionField::Compile() {
  if (!program_.Compile(shadertext::shaders_passes_motion_frag, shadertext::shaders_passes_host_texel)) return false;
  loc_ = {program_.Uniform("inputTexture"), program_.Uniform("prevTex"),
          program_.Uniform("maxUV"),        program_.Uniform("fieldTexel"),
          program_.Uniform("sens"),         program_.Uniform("decay"),
          program_.Uniform("warm")};
  return true;
}

void MotionField::Run(const FrameContext& frame, FieldTargets& t, float sens, float decay) {
  TargetPair& pair = t.motion;
  if (!program_.Ready() || !pair.BothExist()) return;
  {
    ffglex::ScopedFBOBinding fbo(pair.Next().GetGLID(), frame.hostDrawFbo, frame.hostReadFbo);
    SetPassViewport(t.size.width, t.size.height);
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedSamplerBinding input(0, frame.input);
    ffglex::ScopedSamplerBinding prev(1, pair.Current().GetTextureHandle());
    glUniform1i(loc_.inputTexture, 0);
    glUniform1i(loc_.prevTex, 1);
    glUniform2f(loc_.maxUV, frame.maxU, frame.maxV);
    glUniform2f(loc_.fieldTexel, 1.f / float(t.size.width), 1.f / float(t.size.height));
    glUniform1f(loc_.sens, sens);
    glUniform1f(loc_.decay, decay);
    glUniform1f(loc_.warm, pair.countdown > 0 ? 0.f : 1.f);
    frame.quad->Draw();
  }
  pair.Flip();
}

}  // namespace fxbase
