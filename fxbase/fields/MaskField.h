// The mask field: the performer's mask, a soft and a wide blur of it and the
// premultiplied luma, at field resolution and smoothed over time; and, for
// the effects that keep one, the motion field.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldBlockMarks.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

class MaskField {
 public:
  // With `withMotion` the mask pass also writes the motion field.
  bool CompileMask(bool withMotion);
  bool CompileBlur();
  bool CompileSmoothing();
  void Release();

  struct Settings {
    float maskMode = 0.f;  // 0 alpha, 1 luma key, 2 whole frame
    float lumaKey = 0.12f;
    float amin = 1.f;          // share of a small change accepted per frame
    float motionSens = 0.5f;   // motion field: sensitivity 0..1
    float motionDecay = 0.9f;  // and its trails' decay per frame (MotionDecayFor)
  };
  // Mask, horizontal and vertical blur, then temporal smoothing into the
  // smoothed pair (which flips). Needs the mask, blur and smoothed targets
  // and their two-channel copies. With the motion field, writes the motion
  // pair's next member from the current input and flips it.
  void Run(const FrameContext& frame, FieldTargets& targets, const Settings& settings);
  // For tests: blur every texel instead of those within reach of the mask.
  void BlurEverything(bool on) { blurEverything_ = on; }

 private:
  // Marks the blur's reach in the targets' stencil; false when it did not.
  bool MarkBlurReach(const FrameContext& frame, FieldTargets& t);

  PassProgram mask_, blur_, smooth_;
  FieldBlockMarks marks_;  // coverage (r) and luma (a)
  bool blurEverything_ = false;
  bool withMotion_ = false;
};

}  // namespace fxbase
