/*
 * Field-rate physics helpers: a clamped per-frame time step, a derivative limit below which motion
 * measurement can be skipped, and the passes that advance the physics pairs. Run writes the padded
 * derivatives, optionally marks their reach in the physics stencil, then draws the measuring
 * program inside the reach and its still twin outside. Both draws write the same next side of the
 * pairs, which flips once at the end. RunInertiaLowPass reads the current physics member.
 */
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
  // A negative lastTime (Allocate resets it to -1) or a stamp not after it keeps 1/60. A 0.5 s gap
  // clamps to 1/15; a 1 ms gap clamps to 1/240.
  if (lastTime >= 0.0 && lastTime < now) {
    step = float(std::clamp(now - lastTime, 1.0 / 240.0, 1.0 / 15.0));
  }
  lastTime = now;
  return step;
}

float MeasureDerivativeLimit(Size field) {
  // Sizes are floored at 1 so an empty field cannot divide by zero.
  const double w = std::max(field.width, 1), h = std::max(field.height, 1);
  // tr <= 10.85 * (limit * w / 2)^2 + 10.85 * (limit * h / 2)^2 = 5, with
  // 11 for 10.85.
  return float(std::sqrt(20.0 / (11.0 * (w * w + h * h))));
}

bool BodyPhysics::CompilePhysics() {
  // Short-circuits, so a failed program leaves the later ones uncompiled.
  return derivs_.Compile(fxtext::passes_fields_physics_derivs_frag) &&
         physics_.Compile(fxtext::passes_fields_physics_frag) &&
         still_.Compile(fxtext::passes_fields_physics_frag, "#define PHYSICS_STILL\n") &&
         marks_.Compile(1u | 2u | 4u, true);  // the derivatives x, y, z
}

bool BodyPhysics::CompileInertiaLowPass() {
  return lowPass_.Compile(fxtext::passes_fields_inertia_lowpass_frag);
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
  // Any missing program or target skips the whole step, and the pairs do not flip.
  if (!derivs_.Ready() || !physics_.Ready() || !t.smoothed.Current().Exists() ||
      !p.Phys().Exists() || !p.Current(PhysicsPairs::kSpringV).Exists() || !p.both[next].Exists() ||
      !t.physicsDerivs.Exists() || !t.smoothedSoft.Exists() ||
      !p.Current(PhysicsPairs::kVelocity).Exists()) {
    return;
  }
  const GLuint field = t.smoothed.Current().GetTextureHandle();
  const GLuint springV = p.Current(PhysicsPairs::kSpringV).GetTextureHandle();
  {
    // The derivatives come first because both physics draws read physicsDerivs.
    PassScope pass(frame, PassTarget::Of(t.physicsDerivs), derivs_);
    pass.Input("fieldTex", field).Input("physVTex", springV).Draw();
  }
  // The window's 25 filtered reads of four 32-bit channels are most of the
  // pass's cost, and around a keyed performer most texels read only 0.
  if (!measureEverywhere_ && still_.Ready() && MarkMeasureReach(frame, t)) {
    {
      // Texels marked 1 get the measuring program; the rest get the still twin, which gives the
      // same values there. Both write the next side.
      ffglex::ScopedStencilTest withinReach(GL_EQUAL, 1, GL_KEEP);
      DrawPhysics(frame, t, physics_, dt, inertia);
    }
    ffglex::ScopedStencilTest outOfReach(GL_NOTEQUAL, 1, GL_KEEP);
    DrawPhysics(frame, t, still_, dt, inertia);
  } else {
    // Used when measuring everywhere is requested or the reach could not be marked.
    DrawPhysics(frame, t, physics_, dt, inertia);
  }
  p.Flip();
}

void BodyPhysics::DrawPhysics(const FrameContext& frame, FieldTargets& t,
                              const PassProgram& program, float dt, float inertia) {
  PhysicsPairs& p = t.physics;
  const float padW = float(t.physicsDerivs.GetWidth()), padH = float(t.physicsDerivs.GetHeight());
  // Writes through the next side's MultiTarget, whose physics stencil makes the stencil tests in
  // Run apply.
  PassScope pass(frame, PassTarget::Of(p.both[1 - p.index].Id(), t.size), program);
  pass.Input("fieldTex", t.smoothed.Current().GetTextureHandle())
      .Input("physTex", p.Phys().GetTextureHandle())
      .Input("physVTex", p.Current(PhysicsPairs::kSpringV).GetTextureHandle())
      .Input("derivTex", t.physicsDerivs.GetTextureHandle())
      .Input("softTex", t.smoothedSoft.GetTextureHandle())
      .Input("velTex", p.Current(PhysicsPairs::kVelocity).GetTextureHandle())
      .Set("derivScale", float(t.size.width) / padW, float(t.size.height) / padH)
      .Set("derivOffset", float(kPhysicsDerivPad) / padW, float(kPhysicsDerivPad) / padH)
      .Set("fieldTexel", 1.f / float(t.size.width), 1.f / float(t.size.height))
      .Set("dt", dt)
      .Set("warm", p.Warm() ? 1.f : 0.f)
      .Set("inertia", inertia)
      .Draw();
}

bool BodyPhysics::MarkMeasureReach(const FrameContext& frame, FieldTargets& t) {
  if (!marks_.Ready() || !t.physicsBlocks.Exists() || !t.physicsStencil.Exists()) return false;
  // Blocks of the padded derivatives with an x or y above the limit, or
  // anything not a finite number (which would reach the velocity); the
  // window of field block b reads padded blocks b and b + 1
  // (block_reach.vert.glsl).
  const float limitValue = MeasureDerivativeLimit(t.size);
  uint32_t limit = 0;
  // The float is passed as its bit pattern, which orders the same as the value for non-negative
  // sizes.
  std::memcpy(&limit, &limitValue, sizeof limit);
  marks_.MarkBlocks(frame, t.physicsBlocks, t.physicsDerivs.GetTextureHandle(),
                    {limit, limit, 0x7f7fffffu, 0xffffffffu});
  marks_.MarkReach(frame, t.physicsStencil.Framebuffer(), t.size, t.physicsBlocks, 0, 1,
                   FieldBlocksFor(t.size));
  return true;
}

void BodyPhysics::RunInertiaLowPass(const FrameContext& frame, FieldTargets& t) {
  if (!lowPass_.Ready() || !t.inertia.Exists() || !t.physics.Phys().Exists()) return;
  // Width is floored at 1; aspYX is height over width.
  const float viewportW = float(std::max(frame.viewport[2], 1));
  PassScope pass(frame, PassTarget::Of(t.inertia), lowPass_);
  pass.Input("physTex", t.physics.Phys().GetTextureHandle())
      .Set("aspYX", float(frame.viewport[3]) / viewportW)
      .Draw();
}

}  // namespace fxbase
