#include "fxbase/fields/MovingRegion.h"

namespace fxbase {

bool MovingRegion::Compile() {
  return marks_.Compile(1u | 2u, false);  // the displacement (r, g)
}

void MovingRegion::Release() { marks_.Release(); }

bool MovingRegion::Run(const FrameContext& frame, FieldTargets& t) {
  if (!marks_.Ready() || !t.displacement.Exists() || !t.movingBlocks.Exists()) return false;
  // |d| > 0.001 in r or g (0x3a83126f: 0.001 as bits).
  marks_.MarkBlocks(frame, t.movingBlocks, t.displacement.GetTextureHandle(),
                    {0x3a83126fu, 0x3a83126fu, 0xffffffffu, 0xffffffffu});
  return true;
}

}  // namespace fxbase
