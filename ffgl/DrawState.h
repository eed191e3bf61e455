// The state a draw brings to a program, as far as a driver finishes a
// program for it at its first draw: the target's colour format, the kind,
// format and shape of each texture it reads, the stencil test and the
// primitive. A software rasteriser compiles a new variant of the program for
// each such state it meets (a GPU driver recompiles for some of them), so a
// program drawn once with a state is ready for every later draw with it.
#pragma once

#include <GL/glew.h>

#include <array>

namespace ffglex {

struct DrawInput {
  GLenum kind = 0;    // GL_TEXTURE_2D, GL_TEXTURE_BUFFER; 0: the unit is not read
  GLenum format = 0;  // internal format, e.g. GL_RGBA16F
  // A driver may compile a texture of power-of-two sides differently;
  // the host's pictures and most targets have other sides.
  bool powerOfTwo = false;
  bool nearest = false;  // GL_NEAREST filtering instead of GL_LINEAR

  bool operator==(const DrawInput& o) const {
    return kind == o.kind && format == o.format && powerOfTwo == o.powerOfTwo &&
           nearest == o.nearest;
  }
};

struct DrawState {
  static constexpr int kUnits = 8;
  GLenum targetFormat = GL_RGBA8;
  GLenum primitive = GL_TRIANGLES;  // or GL_POINTS
  bool stencilTest = false;
  std::array<DrawInput, kUnits> inputs{};

  bool operator==(const DrawState& o) const {
    return targetFormat == o.targetFormat && primitive == o.primitive &&
           stencilTest == o.stencilTest && inputs == o.inputs;
  }
};

}  // namespace ffglex
