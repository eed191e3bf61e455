// The motion field: a fading, spreading trail of recent luma change at field
// resolution (r history, g raw motion, b luma, a 1).
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

// Per-frame decay factor of both motion trails: Motion_Decay per 1/60 s.
float MotionDecayFor(float motionDecay, float dt);

class MotionField {
 public:
  bool Compile();
  void Release() { program_.Release(); }
  // Writes the other motion member from the current input and flips.
  void Run(const FrameContext& frame, FieldTargets& targets, float sens, float decay);

 private:
  struct Uniforms {
    GLint inputTexture, prevTex, maxUV, fieldTexel, sens, decay, warm;
  };
  PassProgram program_;
  Uniforms loc_{};
};

}  // namespace fxbase
