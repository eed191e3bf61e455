// Which 8 x 8 blocks of a field hold a value that matters
// (field_blocks.frag.glsl) and, from them, the reach of a pass marked in a
// stencil (block_reach.vert.glsl): one point per field block, drawn where a
// marked block lies within the reach. The blur, the physics measurement and
// the moving region are built on it; each owns one, compiled for the
// channels it tests.
#pragma once

#include <cstdint>

#include "fxbase/PassProgram.h"
#include "fxbase/PassScope.h"

namespace fxbase {

class FieldBlockMarks {
 public:
  // `channels`: the bit mask of the channels that count (1 r, 2 g, 4 b,
  // 8 a); `withReach`: also the program that marks a reach in a stencil.
  bool Compile(unsigned channels, bool withReach);
  bool Ready() const;
  void Release();

  // Marks into `blocks` the blocks of `field` with a channel c whose size,
  // compared as bits, lies above limitBits[c] (every NaN and infinity does).
  void MarkBlocks(const FrameContext& frame, const ffglex::FFGLFBO& blocks, GLuint field,
                  const uint32_t (&limitBits)[4]) const;
  // Clears the stencil of `stencilFramebuffer` (the field's size) and sets
  // it to 1 over every field block with a marked block of `blocks` from
  // `first` to `last` blocks away along both axes; `fieldBlocks` points, one
  // per field block (more blocks than `blocks` holds are clamped to it).
  void MarkReach(const FrameContext& frame, GLuint stencilFramebuffer, Size fieldSize,
                 const ffglex::FFGLFBO& blocks, int first, int last, Size fieldBlocks) const;

 private:
  PassProgram blocks_, reach_;
  GLuint pointArray_ = 0;  // no attributes: the reach's points are placed by gl_VertexID
  bool withReach_ = false;
};

}  // namespace fxbase
