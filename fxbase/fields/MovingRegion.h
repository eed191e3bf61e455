// Where the body's spring displacement can shift the picture: a box, in
// field uv, around the texels whose displacement exceeds 0.001 in some
// component. The main pass draws the box (grown by its inertia taps' reach)
// with the taps and the rest of the picture with a program without them;
// outside the box every tap reads at most 0.001, which the wrapper's
// threshold turns into no shift at all, so the picture does not change.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldBlockMarks.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

class MovingRegion {
 public:
  bool Compile();
  void Release();

  // Marks the moving blocks of the current displacement, then writes their
  // box. True when the box target holds this frame's box.
  bool Run(const FrameContext& frame, FieldTargets& targets);

 private:
  struct BoxUniforms {
    GLint blocks, fieldSize;
  };
  FieldBlockMarks marks_;  // the displacement (r, g)
  PassProgram box_;
  BoxUniforms boxLoc_{};
};

}  // namespace fxbase
