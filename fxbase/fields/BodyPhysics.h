// Body physics: the body's velocity from the change of the mask field and a
// damped spring driven by its acceleration (the inertial displacement), plus
// the once-per-frame low-pass of that displacement for very large outputs.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldBlockMarks.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

// The field time step: seconds between host time stamps, clamped to
// 1/240 .. 1/15, and 1/60 when there is no previous stamp or time did not
// advance. `lastTime` becomes `now`.
float AdvanceFieldTimeStep(double now, double& lastTime);

// The physics window's trust in its measurement is 0 unless the weighted sum
// of its squared gradients, tr, passes 20. Gradients are the derivatives
// times half the field's size, the window's 25 weights sum to 10.85; with
// every |x| and |y| derivative the window reads at or below the limit this
// gives, tr stays below 5, whatever the rounding. The limit for a field of
// `field` texels.
float MeasureDerivativeLimit(Size field);

class BodyPhysics {
 public:
  bool CompilePhysics();
  bool CompileInertiaLowPass();
  void Release();

  // Writes the signal derivatives, then the spring-velocity and the physics
  // pair in one pass (two outputs from the same inputs), from the current
  // members; then the pairs flip. The physics pass measures motion only
  // within reach of a derivative above MeasureDerivativeLimit (or not a
  // number); its still twin, which gives the same values there, draws the
  // rest.
  void Run(const FrameContext& frame, FieldTargets& targets, float dt, float inertia);
  // For tests: measure at every texel instead.
  void MeasureEverywhere(bool on) { measureEverywhere_ = on; }
  // Nine-tap mean of the displacement into the inertia target.
  void RunInertiaLowPass(const FrameContext& frame, FieldTargets& targets);

 private:
  // Marks the texels whose window reads a derivative above the limit in the
  // physics pairs' stencil; false when it did not.
  bool MarkMeasureReach(const FrameContext& frame, FieldTargets& t);
  // The physics pass with `program` (the measuring one or its still twin).
  void DrawPhysics(const FrameContext& frame, FieldTargets& t, const PassProgram& program, float dt,
                   float inertia);

  PassProgram derivs_, physics_, still_, lowPass_;
  FieldBlockMarks marks_;  // the derivatives x and y (and z, for what is not finite)
  bool measureEverywhere_ = false;
};

}  // namespace fxbase
