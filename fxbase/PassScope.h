// One draw of a pass. The constructor binds the pass's target with its
// viewport and makes the pass program current; Input() puts a texture on the
// next free unit (0, 1, ... in call order) and points the named sampler at
// it; Set() sets a uniform by name; Draw() draws the full-screen quad. The
// end of the scope unbinds the inputs, selects unit 0, clears the program
// and rebinds the host's framebuffers, so every pass hands the context back
// as it found it.
//
//   PassScope pass(frame, PassTarget::Of(target), program_);
//   pass.Input("src", texture);
//   pass.Set("dir", texelX, 0.f);
//   pass.Draw();
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string_view>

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
  PassScope(const FrameContext& frame, const PassTarget& target, const PassProgram& program)
      : PassScope(frame, target, program.Shader()) {}
  PassScope(const FrameContext& frame, const PassTarget& target, const ffglex::FFGLShader& program);
  ~PassScope();
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

  // Binds `texture` on the lowest unit this pass has not used and points the
  // sampler uniform `name` at it.
  PassScope& Input(std::string_view name, GLuint texture);
  // The same on a given unit (passes whose units are fixed: EffectUnit).
  PassScope& InputAt(GLuint unit, std::string_view name, GLuint texture);
  // The same for a buffer texture.
  PassScope& InputBuffer(std::string_view name, GLuint texture);

  PassScope& Set(std::string_view name, float v);
  PassScope& Set(std::string_view name, float x, float y);
  PassScope& Set(std::string_view name, float x, float y, float z, float w);
  PassScope& Set(std::string_view name, int v);
  PassScope& SetUint(std::string_view name, const uint32_t (&v)[4]);

  // Makes another program current for the rest of the pass and points its
  // samplers at the inputs bound so far (the units keep their textures);
  // its other uniforms are the caller's to set.
  void Use(const ffglex::FFGLShader& program);
  const ffglex::FFGLShader& Program() const { return *program_; }

  void Draw() const;
  // `count` points from `vertexArray` (one without attributes: the pass's
  // vertex shader places each point by gl_VertexID and sets its size).
  // Program point size is on for the draw only; hosts leave it off, the GL
  // default.
  void DrawPoints(GLuint vertexArray, GLint first, GLsizei count) const;

 private:
  static constexpr int kMaxUnits = 16;
  PassScope& Bind(GLuint unit, GLenum kind, std::string_view name, GLuint texture);

  const FrameContext& frame_;
  const ffglex::FFGLShader* program_;
  bool boundFramebuffer_;
  uint32_t usedUnits_ = 0;                // bit u: unit u holds one of this pass's textures
  uint32_t bufferUnits_ = 0;              // the units among them that hold buffer textures
  std::string_view samplers_[kMaxUnits];  // the sampler uniform of each used unit
};

}  // namespace fxbase
