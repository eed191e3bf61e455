#include "fxbase/PassScope.h"

#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

PassScope::PassScope(const FrameContext& frame, const PassTarget& target,
                     const PassProgram& program)
    : frame_(frame), boundFramebuffer_(!target.host) {
  if (target.host) {
    RestoreFrameViewport(frame);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    SetPassViewport(target.width, target.height);
  }
  glUseProgram(program.Id());
}

PassScope::~PassScope() {
  for (GLuint unit = 0; boundUnits_ != 0; ++unit, boundUnits_ >>= 1) {
    if ((boundUnits_ & 1u) == 0) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  for (GLuint unit = 0; boundBufferUnits_ != 0; ++unit, boundBufferUnits_ >>= 1) {
    if ((boundBufferUnits_ & 1u) == 0) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  if (boundFramebuffer_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.hostDrawFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.hostReadFbo);
  }
}

void PassScope::Input(GLuint unit, GLuint texture, GLint sampler) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(sampler, GLint(unit));
  boundUnits_ |= 1u << unit;
}

void PassScope::InputBuffer(GLuint unit, GLuint texture, GLint sampler) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  glUniform1i(sampler, GLint(unit));
  boundBufferUnits_ |= 1u << unit;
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
