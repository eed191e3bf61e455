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
  if (!derivs_.Compile(shadertext::shaders_passes_physics_derivs_frag)) return false;
  static constexpr UniformName<DerivUniforms> kDerivUniforms[] = {
      {"fieldTex", &DerivUniforms::fieldTex},
      {"physVTex", &DerivUniforms::physVTex},
  };
  derivs_.FindUniforms(kDerivUniforms, derivLoc_);

  if (!physics_.Compile(shadertext::shaders_passes_physics_frag)) return false;
  static constexpr UniformName<PhysicsUniforms> kUniforms[] = {
      {"fieldTex", &PhysicsUniforms::fieldTex},     {"physTex", &PhysicsUniforms::physTex},
      {"physVTex", &PhysicsUniforms::physVTex},     {"derivTex", &PhysicsUniforms::derivTex},
      {"derivScale", &PhysicsUniforms::derivScale}, {"derivOffset", &PhysicsUniforms::derivOffset},
      {"softTex", &PhysicsUniforms::softTex},       {"velTex", &PhysicsUniforms::velTex},
      {"fieldTexel", &PhysicsUniforms::fieldTexel}, {"dt", &PhysicsUniforms::dt},
      {"warm", &PhysicsUniforms::warm},             {"inertia", &PhysicsUniforms::inertia},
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
  derivs_.Release();
  physics_.Release();
  lowPass_.Release();
}

void BodyPhysics::Run(const FrameContext& frame, FieldTargets& t, float dt, float inertia) {
  PhysicsPairs& p = t.physics;
  const int next = 1 - p.index;
  if (!derivs_.Ready() || !physics_.Ready() || !t.smoothed.Current().Exists() ||
      !p.Phys().Exists() || !p.Current(PhysicsPairs::kSpringV).Exists() ||
      !p.both[next].Exists() || !t.physicsDerivs.Exists() || !t.smoothedSoft.Exists() ||
      !p.Current(PhysicsPairs::kVelocity).Exists()) {
    return;
  }
  const GLuint field = t.smoothed.Current().GetTextureHandle();
  const GLuint springV = p.Current(PhysicsPairs::kSpringV).GetTextureHandle();
  {
    PassScope pass(frame, PassTarget::Of(t.physicsDerivs), derivs_);
    pass.Input(0, field, derivLoc_.fieldTex);
    pass.Input(1, springV, derivLoc_.physVTex);
    pass.Draw();
  }
  {
    PassScope pass(frame, PassTarget::Of(p.both[next].Id(), t.size), physics_);
    pass.Input(0, field, loc_.fieldTex);
    pass.Input(1, p.Phys().GetTextureHandle(), loc_.physTex);
    pass.Input(2, springV, loc_.physVTex);
    pass.Input(3, t.physicsDerivs.GetTextureHandle(), loc_.derivTex);
    pass.Input(4, t.smoothedSoft.GetTextureHandle(), loc_.softTex);
    pass.Input(5, p.Current(PhysicsPairs::kVelocity).GetTextureHandle(), loc_.velTex);
    const float padW = float(t.physicsDerivs.GetWidth()), padH = float(t.physicsDerivs.GetHeight());
    glUniform2f(loc_.derivScale, float(t.size.width) / padW, float(t.size.height) / padH);
    glUniform2f(loc_.derivOffset, float(kPhysicsDerivPad) / padW, float(kPhysicsDerivPad) / padH);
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
