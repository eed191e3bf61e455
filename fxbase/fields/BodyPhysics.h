// Body physics: the body's velocity from the change of the mask field and a
// damped spring driven by its acceleration (the inertial displacement), plus
// the once-per-frame low-pass of that displacement for very large outputs.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

// The field time step: seconds between host time stamps, clamped to
// 1/240 .. 1/15, and 1/60 when there is no previous stamp or time did not
// advance. `lastTime` becomes `now`.
float AdvanceFieldTimeStep(double now, double& lastTime);

class BodyPhysics {
 public:
  bool CompilePhysics();
  bool CompileInertiaLowPass();
  void Release();

  // Writes the signal derivatives, then the spring-velocity and the physics
  // pair in one pass (two outputs from the same inputs), from the current
  // members; then the pairs flip.
  void Run(const FrameContext& frame, FieldTargets& targets, float dt, float inertia);
  // Nine-tap mean of the displacement into the inertia target.
  void RunInertiaLowPass(const FrameContext& frame, FieldTargets& targets);

 private:
  struct DerivUniforms {
    GLint fieldTex, physVTex;
  };
  struct PhysicsUniforms {
    GLint fieldTex, physTex, physVTex, derivTex, softTex, velTex, derivScale, derivOffset,
        fieldTexel, dt, warm, inertia;
  };
  struct LowPassUniforms {
    GLint physTex, aspYX;
  };
  PassProgram derivs_, physics_, lowPass_;
  DerivUniforms derivLoc_{};
  PhysicsUniforms loc_{};
  LowPassUniforms lowPassLoc_{};
};

}  // namespace fxbase
