#include "fxbase/fields/MovingRegion.h"

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool MovingRegion::Compile() {
  if (!marks_.Compile(1u | 2u, false)) return false;  // the displacement (r, g)

  if (!box_.Compile(shadertext::shaders_passes_moving_box_frag)) return false;
  static constexpr UniformName<BoxUniforms> kBoxUniforms[] = {
      {"blocks", &BoxUniforms::blocks},
      {"fieldSize", &BoxUniforms::fieldSize},
  };
  box_.FindUniforms(kBoxUniforms, boxLoc_);
  return true;
}

void MovingRegion::Release() {
  marks_.Release();
  box_.Release();
}

bool MovingRegion::Run(const FrameContext& frame, FieldTargets& t) {
  if (!marks_.Ready() || !box_.Ready() || !t.displacement.Exists() ||
      !t.movingBlocks.Exists() || !t.movingBox.Exists()) {
    return false;
  }
  // |d| > 0.001 in r or g (0x3a83126f: 0.001 as bits).
  marks_.MarkBlocks(frame, t.movingBlocks, t.displacement.GetTextureHandle(),
                    {0x3a83126fu, 0x3a83126fu, 0xffffffffu, 0xffffffffu});
  {
    PassScope pass(frame, PassTarget::Of(t.movingBox), box_);
    pass.Input(0, t.movingBlocks.GetTextureHandle(), boxLoc_.blocks);
    glUniform2f(boxLoc_.fieldSize, float(t.size.width), float(t.size.height));
    pass.Draw();
  }
  return true;
}

}  // namespace fxbase
