#include "fxbase/RenderTargets.h"

#include "ffgl/ScopedBindings.h"

namespace fxbase {

void ClearTarget(const ffglex::FFGLFBO& target) {
  if (!target.Exists()) return;
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  const GLfloat transparent[4] = {0.f, 0.f, 0.f, 0.f};
  glClearBufferfv(GL_COLOR, 0, transparent);
}

bool DualTarget::Create(GLuint texture0, GLuint texture1) {
  Release();
  if (!texture0 || !texture1) return false;
  glGenFramebuffers(1, &fbo_);
  GLenum status;
  {
    ffglex::ScopedFBOBinding bind(fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, texture1, 0);
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);  // per-framebuffer state
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

void DualTarget::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  fbo_ = 0;
}

bool CreateTargetPair(ffglex::FFGLFBO (&pair)[2], int width, int height, GLenum format,
                      bool cleared) {
  for (ffglex::FFGLFBO& target : pair) {
    target.Release();
    if (!target.Initialise(width, height, format)) return false;
    if (cleared) ClearTarget(target);
  }
  return true;
}

}  // namespace fxbase
