// One draw of a fixed pass. The constructor binds the pass's target with its
// viewport and makes the pass program current; Input() puts the pass's
// textures on their units (ascending) and points the sampler uniforms at
// them, InputBuffer() a buffer texture; Draw() draws the full-screen quad.
// The end of the scope unbinds the inputs, selects unit 0, clears the
// program and rebinds the host's framebuffers, so every pass hands the
// context back as it found it.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "ffgl/FBO.h"
#include "fxbase/PassProgram.h"

namespace fxbase {

// Where a pass draws: an internal framebuffer at origin (0, 0), or the host's
// framebuffer inside the frame viewport.
struct PassTarget {
  GLuint framebuffer = 0;
  int width = 0, height = 0;
  bool host = false;

  static PassTarget Of(const ffglex::FFGLFBO& target) {
    return {target.GetGLID(), target.GetWidth(), target.GetHeight(), false};
  }
  static PassTarget Of(GLuint framebuffer, Size size) {
    return {framebuffer, size.width, size.height, false};
  }
  static PassTarget Host() { return {0, 0, 0, true}; }
};

class PassScope {
 public:
  PassScope(const FrameContext& frame, const PassTarget& target, const PassProgram& program);
  ~PassScope();
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

  // Binds `texture` on `unit` and sets the sampler uniform at `sampler` to it.
  void Input(GLuint unit, GLuint texture, GLint sampler);
  // The same for a buffer texture.
  void InputBuffer(GLuint unit, GLuint texture, GLint sampler);
  void Draw() const;
  // `count` points from `vertexArray` (one without attributes: the pass's
  // vertex shader places each point by gl_VertexID and sets its size).
  // Program point size is on for the draw only; hosts leave it off, the GL
  // default.
  void DrawPoints(GLuint vertexArray, GLint first, GLsizei count) const;

 private:
  const FrameContext& frame_;
  bool boundFramebuffer_;
  uint32_t boundUnits_ = 0;        // bit u: unit u holds one of this pass's textures
  uint32_t boundBufferUnits_ = 0;  // the same for its buffer textures
};

}  // namespace fxbase
