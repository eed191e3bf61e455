// All field-resolution targets (GL_RGBA16F, FieldSizeFor): the mask
// field with its blur and smoothing pair, the motion pair, the physics and
// spring-velocity pairs with the physics derivatives, and the inertia target,
// with their pair indexes and warm-up countdowns.
#pragma once

#include "fxbase/RenderScale.h"
#include "fxbase/RenderTargets.h"

namespace fxbase {

// The physics derivatives are kept kPhysicsDerivPad texels beyond the field
// on every side (the physics window reaches past its edge);
// shaders/passes/physics_derivs.frag.glsl has the same number.
constexpr int kPhysicsDerivPad = 4;

// The physics pair and the spring-velocity pair step together.
struct PhysicsPairs : PingPongGroup<2> {
  static constexpr int kPhys = 0;     // rg body velocity, ba spring displacement
  static constexpr int kSpringV = 1;  // rg spring velocity, ba last frame's soft mask and luma
  DualTarget both[2];  // both members of one side, written by one pass

  ffglex::FFGLFBO& Phys() { return Current(kPhys); }
  const ffglex::FFGLFBO& Phys() const { return Current(kPhys); }
};

class FieldTargets {
 public:
  // Makes the set usable for a x b; recreates everything when the size
  // changed or the mask or blur target is missing. False when a target could
  // not be created. `lastPhysicsTime` is reset with the physics pairs.
  bool Allocate(Size size, bool needMotionField, bool genericInertia, double& lastPhysicsTime);
  void Release();

  Size size;  // what the set was made for; 0 x 0 when forgotten
  ffglex::FFGLFBO mask;
  ffglex::FFGLFBO blur;
  TargetPair smoothed;
  TargetPair motion;
  PhysicsPairs physics;
  ffglex::FFGLFBO physicsDerivs;  // physics signal derivatives, GL_RGBA32F, padded
  ffglex::FFGLFBO inertia;
  // Where the sideways trace can meet the performer (MaskReach), one texel
  // per block of MaskReachBlocksFor(size).
  ffglex::FFGLFBO maskOccupancy;  // GL_RGBA8: 1 where the mask can pass 0.5
  ffglex::FFGLFBO maskReach;      // GL_RGBA16F: nearest such block left, right
};

}  // namespace fxbase
