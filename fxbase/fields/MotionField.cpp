/*
 * Turns the per-1/60 s decay into a per-frame factor: 0.5 at dt 1/30 gives 0.25.
 */
#include "fxbase/fields/MotionField.h"

#include <algorithm>
#include <cmath>

namespace fxbase {

float MotionDecayFor(float motionDecay, float dt) {
  const float d = std::isnan(motionDecay) ? 0.f : std::clamp(motionDecay, 0.f, 0.999f);
  return std::pow(d, 60.f * dt);
}

}  // namespace fxbase
