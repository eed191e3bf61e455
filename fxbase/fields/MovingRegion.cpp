#include "fxbase/fields/MovingRegion.h"

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool MovingRegion::Compile() {
  // Its channels: the displacement (r, g).
  if (!blocks_.Compile(shadertext::shaders_passes_field_blocks_frag,
                       "#define BLOCK_CHANNELS 3\n")) {
    return false;
  }
  static constexpr UniformName<BlockUniforms> kBlockUniforms[] = {
      {"field", &BlockUniforms::field},
      {"limitBits", &BlockUniforms::limitBits},
  };
  blocks_.FindUniforms(kBlockUniforms, blockLoc_);

  if (!box_.Compile(shadertext::shaders_passes_moving_box_frag)) return false;
  static constexpr UniformName<BoxUniforms> kBoxUniforms[] = {
      {"blocks", &BoxUniforms::blocks},
      {"fieldSize", &BoxUniforms::fieldSize},
  };
  box_.FindUniforms(kBoxUniforms, boxLoc_);
  return true;
}

void MovingRegion::Release() {
  blocks_.Release();
  box_.Release();
}

bool MovingRegion::Run(const FrameContext& frame, FieldTargets& t) {
  if (!blocks_.Ready() || !box_.Ready() || !t.displacement.Exists() ||
      !t.movingBlocks.Exists() || !t.movingBox.Exists()) {
    return false;
  }
  {
    PassScope pass(frame, PassTarget::Of(t.movingBlocks), blocks_);
    pass.Input(0, t.displacement.GetTextureHandle(), blockLoc_.field);
    // |d| > 0.001 in r or g (0x3a83126f: 0.001 as bits).
    glUniform4ui(blockLoc_.limitBits, 0x3a83126fu, 0x3a83126fu, 0xffffffffu, 0xffffffffu);
    pass.Draw();
  }
  {
    PassScope pass(frame, PassTarget::Of(t.movingBox), box_);
    pass.Input(0, t.movingBlocks.GetTextureHandle(), boxLoc_.blocks);
    glUniform2f(boxLoc_.fieldSize, float(t.size.width), float(t.size.height));
    pass.Draw();
  }
  return true;
}

}  // namespace fxbase
