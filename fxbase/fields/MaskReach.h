// Where the main program's sideways trace can meet the performer: per block
// of a field row, the nearest blocks on either side where the full-resolution
// mask can pass 0.5. The trace starts at that distance instead of at the
// pixel itself; the bound is conservative, so the picture does not change.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

class MaskReach {
 public:
  bool Compile();
  void Release();

  // Marks the blocks from the current input (occupancy), then writes the
  // nearest marked blocks of every row (reach). True when the reach target
  // holds this frame's result.
  bool Run(const FrameContext& frame, FieldTargets& targets, float maskMode, float lumaKey);

 private:
  PassProgram occupancy_, reach_;
};

}  // namespace fxbase
