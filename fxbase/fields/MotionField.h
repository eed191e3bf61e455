// The motion field: a fading, spreading trail of recent luma change at field
// resolution (r history, g raw motion, b luma, a 1), written by the mask
// pass (MaskField).
#pragma once

namespace fxbase {

// Per-frame decay factor of both motion trails: Motion_Decay per 1/60 s.
float MotionDecayFor(float motionDecay, float dt);

}  // namespace fxbase
