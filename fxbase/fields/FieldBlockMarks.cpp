/*
 * Marks which 8 x 8 blocks of a field exceed per-channel bit limits, then stamps a stencil over
 * the field blocks within a chosen reach of any marked block. MarkBlocks must run before
 * MarkReach, which reads the blocks target. The reach part exists only when compiled with it.
 */
#include "fxbase/fields/FieldBlockMarks.h"

#include <string>

#include "FxText.h"
#include "ffgl/ScopedBindings.h"

namespace fxbase {

bool FieldBlockMarks::Compile(unsigned channels, bool withReach) {
  // Masking with 15 keeps only the four channel bits.
  const std::string define = "#define BLOCK_CHANNELS " + std::to_string(channels & 15u) + "\n";
  if (!blocks_.Compile(fxtext::passes_fields_field_blocks_frag, define)) return false;
  // Recorded before the reach compiles, so Ready stays false if that compile fails.
  withReach_ = withReach;
  if (!withReach) return true;
  if (!reach_.Compile(fxtext::passes_fields_block_reach_frag, {},
                      fxtext::passes_fields_block_reach_vert)) {
    return false;
  }
  // Created once and kept across recompiles.
  if (pointArray_ == 0) glGenVertexArrays(1, &pointArray_);
  return pointArray_ != 0;
}

bool FieldBlockMarks::Ready() const {
  return blocks_.Ready() && (!withReach_ || (reach_.Ready() && pointArray_ != 0));
}

void FieldBlockMarks::Release() {
  blocks_.Release();
  reach_.Release();
  if (pointArray_ != 0) glDeleteVertexArrays(1, &pointArray_);
  // Zeroed so a later Compile creates a fresh array.
  pointArray_ = 0;
}

void FieldBlockMarks::MarkBlocks(const FrameContext& frame, const ffglex::FFGLFBO& blocks,
                                 GLuint field, const uint32_t (&limitBits)[4]) const {
  PassScope pass(frame, PassTarget::Of(blocks), blocks_);
  pass.Input("field", field).SetUint("limitBits", limitBits).Draw();
}

void FieldBlockMarks::MarkReach(const FrameContext& frame, GLuint stencilFramebuffer,
                                Size fieldSize, const ffglex::FFGLFBO& blocks, int first, int last,
                                Size fieldBlocks) const {
  PassScope pass(frame, PassTarget::Of(stencilFramebuffer, fieldSize), reach_);
  const GLint unmarked = 0;
  // Unmarked texels stay 0; each drawn point then writes 1 under GL_ALWAYS/GL_REPLACE.
  glClearBufferiv(GL_STENCIL, 0, &unmarked);
  ffglex::ScopedStencilTest mark(GL_ALWAYS, 1, GL_REPLACE);
  pass.Input("blocks", blocks.GetTextureHandle())
      .Set("fieldSize", float(fieldSize.width), float(fieldSize.height))
      .Set("reach", float(first), float(last));
  // One attribute-less point per field block, e.g. 80 x 45 blocks draw 3600 points.
  pass.DrawPoints(pointArray_, 0, fieldBlocks.width * fieldBlocks.height);
}

}  // namespace fxbase
