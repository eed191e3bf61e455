#include "fxbase/RenderTargets.h"

#include "ffgl/ScopedBindings.h"

namespace fxbase {

void ClearTarget(const ffglex::FFGLFBO& target) {
  if (!target.Exists()) return;
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  const GLfloat transparent[4] = {0.f, 0.f, 0.f, 0.f};
  glClearBufferfv(GL_COLOR, 0, transparent);
}

bool MultiTarget::Create(GLuint texture0, GLuint texture1, GLuint texture2) {
  Release();
  if (!texture0 || !texture1) return false;
  const GLuint textures[3] = {texture0, texture1, texture2};
  const int count = texture2 ? 3 : 2;
  glGenFramebuffers(1, &fbo_);
  GLenum status;
  {
    ffglex::ScopedFBOBinding bind(fbo_);
    GLenum buffers[3];
    for (int i = 0; i < count; ++i) {
      buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, textures[i], 0);
    }
    glDrawBuffers(count, buffers);  // per-framebuffer state
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

void MultiTarget::Release() {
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
