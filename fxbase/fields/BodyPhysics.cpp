#include "fxbase/fields/BodyPhysics.h"

#include <algorithm>
#include <cmath>

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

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
  static constexpr UniformName<PhysicsUniforms> kUniforms[] = {
      {"fieldTex", &PhysicsUniforms::fieldTex},     {"physTex", &PhysicsUniforms::physTex},
      {"physVTex", &PhysicsUniforms::physVTex},     {"fieldTexel", &PhysicsUniforms::fieldTexel},
      {"dt", &PhysicsUniforms::dt},                 {"warm", &PhysicsUniforms::warm},
      {"inertia", &PhysicsUniforms::inertia},
  };
  physics_.FindUniforms(kUniforms, loc_);
  return true;
}

bool BodyPhysics::CompileInertiaLowPass() {
  if (!lowPass_.Compile(shadertext::shaders_passes_inertia_lowpass_frag)) return false;
  static constexpr UniformName<LowPassUniforms> kUniforms[] = {
      {"physTex", &LowPassUniforms::physTex},
      {"aspYX", &LowPassUniforms::aspYX},
  };
  lowPass_.FindUniforms(kUniforms, lowPassLoc_);
  return true;
}

void BodyPhysics::Release() {
  physics_.Release();
  lowPass_.Release();
}

void BodyPhysics::Run(const FrameContext& frame, FieldTargets& t, float dt, float inertia) {
  PhysicsPairs& p = t.physics;
  const int next = 1 - p.index;
  if (!physics_.Ready() || !t.smoothed.Current().Exists() || !p.Phys().Exists() ||
      !p.Current(PhysicsPairs::kSpringV).Exists() || !p.both[next].Exists()) {
    return;
  }
  {
    PassScope pass(frame, PassTarget::Of(p.both[next].Id(), t.size), physics_);
    pass.Input(0, t.smoothed.Current().GetTextureHandle(), loc_.fieldTex);
    pass.Input(1, p.Phys().GetTextureHandle(), loc_.physTex);
    pass.Input(2, p.Current(PhysicsPairs::kSpringV).GetTextureHandle(), loc_.physVTex);
    glUniform2f(loc_.fieldTexel, 1.f / float(t.size.width), 1.f / float(t.size.height));
    glUniform1f(loc_.dt, dt);
    glUniform1f(loc_.warm, p.Warm() ? 1.f : 0.f);
    glUniform1f(loc_.inertia, inertia);
    pass.Draw();
  }
  p.Flip();
}

void BodyPhysics::RunInertiaLowPass(const FrameContext& frame, FieldTargets& t) {
  if (!lowPass_.Ready() || !t.inertia.Exists() || !t.physics.Phys().Exists()) return;
  PassScope pass(frame, PassTarget::Of(t.inertia), lowPass_);
  pass.Input(0, t.physics.Phys().GetTextureHandle(), lowPassLoc_.physTex);
  const float viewportW = float(std::max(frame.viewport[2], 1));
  glUniform1f(lowPassLoc_.aspYX, float(frame.viewport[3]) / viewportW);
  pass.Draw();
}

}  // namespace fxbase
