// All field-resolution targets (480 texels wide, GL_RGBA16F): the mask
// field with its blur and smoothing pair, the motion pair, the physics and
// spring-velocity pairs and the inertia target, with their pair indexes and
// warm-up countdowns.
#pragma once

#include "fxbase/RenderScale.h"
#include "fxbase/RenderTargets.h"

namespace fxbase {

struct PhysicsPairs {
  ffglex::FFGLFBO phys[2];     // rg body velocity, ba spring displacement
  ffglex::FFGLFBO springV[2];  // rg spring velocity, ba last frame's soft mask and luma
  DualTarget both[2];          // springV[i] and phys[i], written in one pass
  int index = 0;
  int countdown = 2;
  void Flip() {
    index = 1 - index;
    if (countdown > 0) --countdown;
  }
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
  ffglex::FFGLFBO inertia;
};

}  // namespace fxbase
