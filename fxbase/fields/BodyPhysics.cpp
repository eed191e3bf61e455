#include "fxbase/fields/BodyPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FxText.h"
#include "ffgl/ScopedBindings.h"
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

float MeasureDerivativeLimit(Size field) {
  const double w = std::max(field.width, 1), h = std::max(field.height, 1);
  // tr <= 10.85 * (limit * w / 2)^2 + 10.85 * (limit * h / 2)^2 = 5, with
  // 11 for 10.85.
  return float(std::sqrt(20.0 / (11.0 * (w * w + h * h))));
}

bool BodyPhysics::CompilePhysics() {
  if (!derivs_.Compile(fxtext::passes_fields_physics_derivs_frag)) return false;
  static constexpr UniformName<DerivUniforms> kDerivUniforms[] = {
      {"fieldTex", &DerivUniforms::fieldTex},
      {"physVTex", &DerivUniforms::physVTex},
  };
  derivs_.FindUniforms(kDerivUniforms, derivLoc_);

  if (!physics_.Compile(fxtext::passes_fields_physics_frag) ||
      !still_.Compile(fxtext::passes_fields_physics_frag, "#define PHYSICS_STILL\n")) {
    return false;
  }
  static constexpr UniformName<PhysicsUniforms> kUniforms[] = {
      {"fieldTex", &PhysicsUniforms::fieldTex},
      {"physTex", &PhysicsUniforms::physTex},
      {"physVTex", &PhysicsUniforms::physVTex},
      {"derivTex", &PhysicsUniforms::derivTex},
      {"derivScale", &PhysicsUniforms::derivScale},
      {"derivOffset", &PhysicsUniforms::derivOffset},
      {"softTex", &PhysicsUniforms::softTex},
      {"velTex", &PhysicsUniforms::velTex},
      {"fieldTexel", &PhysicsUniforms::fieldTexel},
      {"dt", &PhysicsUniforms::dt},
      {"warm", &PhysicsUniforms::warm},
      {"inertia", &PhysicsUniforms::inertia},
  };
  physics_.FindUniforms(kUniforms, loc_);
  still_.FindUniforms(kUniforms, stillLoc_);

  return marks_.Compile(1u | 2u | 4u, true);  // the derivatives x, y, z
}

bool BodyPhysics::CompileInertiaLowPass() {
  if (!lowPass_.Compile(fxtext::passes_fields_inertia_lowpass_frag)) return false;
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
  still_.Release();
  lowPass_.Release();
  marks_.Release();
}

void BodyPhysics::Run(const FrameContext& frame, FieldTargets& t, float dt, float inertia) {
  PhysicsPairs& p = t.physics;
  const int next = 1 - p.index;
  if (!derivs_.Ready() || !physics_.Ready() || !t.smoothed.Current().Exists() ||
      !p.Phys().Exists() || !p.Current(PhysicsPairs::kSpringV).Exists() || !p.both[next].Exists() ||
      !t.physicsDerivs.Exists() || !t.smoothedSoft.Exists() ||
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
  // The window's 25 filtered reads of four 32-bit channels are most of the
  // pass's cost, and around a keyed performer most texels read only 0.
  if (!measureEverywhere_ && still_.Ready() && MarkMeasureReach(frame, t)) {
    {
      ffglex::ScopedStencilTest withinReach(GL_EQUAL, 1, GL_KEEP);
      DrawPhysics(frame, t, physics_, loc_, dt, inertia);
    }
    ffglex::ScopedStencilTest outOfReach(GL_NOTEQUAL, 1, GL_KEEP);
    DrawPhysics(frame, t, still_, stillLoc_, dt, inertia);
  } else {
    DrawPhysics(frame, t, physics_, loc_, dt, inertia);
  }
  p.Flip();
}

void BodyPhysics::DrawPhysics(const FrameContext& frame, FieldTargets& t,
                              const PassProgram& program, const PhysicsUniforms& loc, float dt,
                              float inertia) {
  PhysicsPairs& p = t.physics;
  PassScope pass(frame, PassTarget::Of(p.both[1 - p.index].Id(), t.size), program);
  pass.Input(0, t.smoothed.Current().GetTextureHandle(), loc.fieldTex);
  pass.Input(1, p.Phys().GetTextureHandle(), loc.physTex);
  pass.Input(2, p.Current(PhysicsPairs::kSpringV).GetTextureHandle(), loc.physVTex);
  pass.Input(3, t.physicsDerivs.GetTextureHandle(), loc.derivTex);
  pass.Input(4, t.smoothedSoft.GetTextureHandle(), loc.softTex);
  pass.Input(5, p.Current(PhysicsPairs::kVelocity).GetTextureHandle(), loc.velTex);
  const float padW = float(t.physicsDerivs.GetWidth()), padH = float(t.physicsDerivs.GetHeight());
  glUniform2f(loc.derivScale, float(t.size.width) / padW, float(t.size.height) / padH);
  glUniform2f(loc.derivOffset, float(kPhysicsDerivPad) / padW, float(kPhysicsDerivPad) / padH);
  glUniform2f(loc.fieldTexel, 1.f / float(t.size.width), 1.f / float(t.size.height));
  glUniform1f(loc.dt, dt);
  glUniform1f(loc.warm, p.Warm() ? 1.f : 0.f);
  glUniform1f(loc.inertia, inertia);
  pass.Draw();
}

bool BodyPhysics::MarkMeasureReach(const FrameContext& frame, FieldTargets& t) {
  if (!marks_.Ready() || !t.physicsBlocks.Exists() || !t.physicsStencil.Exists()) return false;
  // Blocks of the padded derivatives with an x or y above the limit, or
  // anything not a finite number (which would reach the velocity); the
  // window of field block b reads padded blocks b and b + 1
  // (block_reach.vert.glsl).
  const float limitValue = MeasureDerivativeLimit(t.size);
  uint32_t limit = 0;
  std::memcpy(&limit, &limitValue, sizeof limit);
  marks_.MarkBlocks(frame, t.physicsBlocks, t.physicsDerivs.GetTextureHandle(),
                    {limit, limit, 0x7f7fffffu, 0xffffffffu});
  marks_.MarkReach(frame, t.physicsStencil.Framebuffer(), t.size, t.physicsBlocks, 0, 1,
                   FieldBlocksFor(t.size));
  return true;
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
