/*
 * Runs one draw of a pass with its GL state kept in order. The constructor binds the target and
 * the program. Each filled texture unit is recorded in two bitmasks and a table of sampler names.
 * The destructor walks those bits to unbind exactly those units, then restores unit 0 and no
 * program, and rebinds the host's framebuffers for internal targets only. Uniform setters look up
 * each location by name on the current program.
 */
#include "fxbase/PassScope.h"

#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

PassScope::PassScope(const FrameContext& frame, const PassTarget& target,
                     const ffglex::FFGLShader& program)
    : frame_(frame), program_(&program), boundFramebuffer_(!target.host) {
  if (target.host) {
    RestoreFrameViewport(frame);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    SetPassViewport(target.width, target.height);
  }
  glUseProgram(program.GetGLID());
}

PassScope::~PassScope() {
  // Both masks shift each step, so bit 0 is always the current unit, and the loop ends once no
  // used bit is left: 0b101 visits units 0 to 2 and unbinds 0 and 2.
  for (GLuint unit = 0; usedUnits_ != 0; ++unit, usedUnits_ >>= 1, bufferUnits_ >>= 1) {
    if ((usedUnits_ & 1u) == 0) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    // A buffer texture must be unbound from GL_TEXTURE_BUFFER; unbinding GL_TEXTURE_2D on its unit
    // would leave it bound.
    glBindTexture((bufferUnits_ & 1u) != 0 ? GL_TEXTURE_BUFFER : GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  if (boundFramebuffer_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.hostDrawFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.hostReadFbo);
  }
}

PassScope& PassScope::Bind(GLuint unit, GLenum kind, std::string_view name, GLuint texture) {
  // A unit at or above kMaxUnits binds nothing, and the call chain goes on.
  if (unit >= kMaxUnits) return *this;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(kind, texture);
  glUniform1i(program_->FindUniform(name), GLint(unit));
  usedUnits_ |= 1u << unit;
  if (kind == GL_TEXTURE_BUFFER) bufferUnits_ |= 1u << unit;
  // Only a view of the name is kept, so the caller's text must outlive the pass; Use() reads it
  // again.
  samplers_[unit] = name;
  return *this;
}

PassScope& PassScope::Input(std::string_view name, GLuint texture) {
  GLuint unit = 0;
  while (unit < kMaxUnits && (usedUnits_ & (1u << unit)) != 0) ++unit;
  return Bind(unit, GL_TEXTURE_2D, name, texture);
}

PassScope& PassScope::InputAt(GLuint unit, std::string_view name, GLuint texture) {
  return Bind(unit, GL_TEXTURE_2D, name, texture);
}

PassScope& PassScope::InputBuffer(std::string_view name, GLuint texture) {
  GLuint unit = 0;
  while (unit < kMaxUnits && (usedUnits_ & (1u << unit)) != 0) ++unit;
  return Bind(unit, GL_TEXTURE_BUFFER, name, texture);
}

PassScope& PassScope::Set(std::string_view name, float v) {
  glUniform1f(program_->FindUniform(name), v);
  return *this;
}

PassScope& PassScope::Set(std::string_view name, float x, float y) {
  glUniform2f(program_->FindUniform(name), x, y);
  return *this;
}

PassScope& PassScope::Set(std::string_view name, float x, float y, float z, float w) {
  glUniform4f(program_->FindUniform(name), x, y, z, w);
  return *this;
}

PassScope& PassScope::Set(std::string_view name, int v) {
  glUniform1i(program_->FindUniform(name), v);
  return *this;
}

PassScope& PassScope::SetUint(std::string_view name, const uint32_t (&v)[4]) {
  glUniform4ui(program_->FindUniform(name), v[0], v[1], v[2], v[3]);
  return *this;
}

void PassScope::Use(const ffglex::FFGLShader& program) {
  program_ = &program;
  glUseProgram(program.GetGLID());
  for (GLuint unit = 0; unit < kMaxUnits; ++unit) {
    if ((usedUnits_ & (1u << unit)) != 0) {
      glUniform1i(program.FindUniform(samplers_[unit]), GLint(unit));
    }
  }
}

void PassScope::Draw() const { frame_.quad->Draw(); }

void PassScope::DrawPoints(GLuint vertexArray, GLint first, GLsizei count) const {
  if (vertexArray == 0 || count <= 0) return;
  ffglex::ScopedVAOBinding bindVao(vertexArray);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glDrawArrays(GL_POINTS, first, count);
  glDisable(GL_PROGRAM_POINT_SIZE);
}

}  // namespace fxbase
