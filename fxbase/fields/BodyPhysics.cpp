#include "fxbase/fields/BodyPhysics.h"

#include <algorithm>
#include <cmath>

#include "EmbeddedText.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

float AdvanceFieldTimeStep(double now, double& lastTime) {
  float step = 1.f / 60.f;
  if (lastTime >= 0.0 && lastTime < now) {
    step = float(std::clamp(now - lastTime, 1.0 / 240.0, 1.0 / 15.0));
  }
  lastTime = now;
  return step;
}

bool BodyPhysics::CompilePhysics() {
  if (!physics_.Compile(shadertext::shaders_passes_physics_frag)) return false;
  loc_ = {physics_.Uniform("fieldTex"),   physics_.Uniform("physTex"),
          physics_.Uniform("physVTex"),   physics_.Uniform("fieldTexel"),
          physics_.Uniform("dt"),         physics_.Uniform("warm"),
          physics_.Uniform("inertia")};
  return true;
}

bool BodyPhysics::CompileInertiaLowPass() {
  if (!lowPass_.Compile(shadertext::shaders_passes_inertia_lowpass_frag)) return false;
  lowPassLoc_ = {lowPass_.Uniform("physTex"), lowPass_.Uniform("aspYX")};
  return true;
}

void BodyPhysics::Release() {
  physics_.Release();
  lowPass_.Release();
}

void BodyPhysics::Run(const FrameContext& frame, FieldTargets& t, float dt, float inertia) {
  PhysicsPairs& p = t.physics;
  const int cur = p.index, next = 1 - p.index;
  if (!physics_.Ready() || !t.smoothed.Current().Exists() || !p.phys[cur].Exists() ||
      !p.springV[cur].Exists() || !p.both[next].Exists()) {
    return;
  }
  {
    ffglex::ScopedFBOBinding fbo(p.both[next].Id(), frame.hostDrawFbo, frame.hostReadFbo);
    SetPassViewport(t.size.width, t.size.height);
    ffglex::ScopedShaderBinding program(physics_.Id());
    ffglex::ScopedSamplerBinding field(0, t.smoothed.Current().GetTextureHandle());
    ffglex::ScopedSamplerBinding phys(1, p.phys[cur].GetTextureHandle());
    ffglex::ScopedSamplerBinding springV(2, p.springV[cur].GetTextureHandle());
    glUniform1i(loc_.fieldTex, 0);
    glUniform1i(loc_.physTex, 1);
    glUniform1i(loc_.physVTex, 2);
    glUniform2f(loc_.fieldTexel, 1.f / float(t.size.width), 1.f / float(t.size.height));
    glUniform1f(loc_.dt, dt);
    glUniform1f(loc_.warm, p.countdown > 0 ? 0.f : 1.f);
    glUniform1f(loc_.inertia, inertia);
    frame.quad->Draw();
  }
  p.Flip();
}

void BodyPhysics::RunInertiaLowPass(const FrameContext& frame, FieldTargets& t) {
  if (!lowPass_.Ready() || !t.inertia.Exists()) return;
  const ffglex::FFGLFBO& phys = t.physics.phys[t.physics.index];
  if (!phys.Exists()) return;
  ffglex::ScopedFBOBinding fbo(t.inertia.GetGLID(), frame.hostDrawFbo, frame.hostReadFbo);
  SetPassViewport(t.size.width, t.size.height);
  ffglex::ScopedShaderBinding program(lowPass_.Id());
  ffglex::ScopedSamplerBinding physTex(0, phys.GetTextureHandle());
  glUniform1i(lowPassLoc_.physTex, 0);
  const float viewportW = float(std::max(frame.viewport[2], 1));
  glUniform1f(lowPassLoc_.aspYX, float(frame.viewport[3]) / viewportW);
  frame.quad->Draw();
}

}  // namespace fxbase
