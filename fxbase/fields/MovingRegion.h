// Where the body's spring displacement can shift the picture: the blocks of
// 8 x 8 field texels holding a texel whose displacement exceeds 0.001 in
// some component. The main pass draws the tiles whose inertia taps can
// reach such a block with the taps, and the rest with a program without
// them (MainTiles); everywhere else every tap reads at most 0.001, which the
// wrapper's threshold turns into no shift at all, so the picture does not
// change.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldBlockMarks.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

class MovingRegion {
 public:
  bool Compile();
  void Release();

  // Marks the moving blocks of the current displacement. True when the
  // blocks target holds this frame's marks.
  bool Run(const FrameContext& frame, FieldTargets& targets);

 private:
  FieldBlockMarks marks_;  // the displacement (r, g)
};

}  // namespace fxbase
