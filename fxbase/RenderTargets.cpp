#include "fxbase/RenderTargets.h"

#include "ffgl/ScopedBindings.h"

namespace fxbase {

void ClearTarget(const ffglex::FFGLFBO& target) {
  if (!target.Exists()) return;
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  const GLfloat transparent[4] = {0.f, 0.f, 0.f, 0.f};
  glClearBufferfv(GL_COLOR, 0, transparent);
}

bool MultiTarget::Create(std::initializer_list<GLuint> textures) {
  Release();
  if (textures.size() < 2 || textures.size() > size_t(kMaxTextures)) return false;
  for (GLuint texture : textures) {
    if (!texture) return false;
  }
  glGenFramebuffers(1, &fbo_);
  GLenum status;
  {
    ffglex::ScopedFBOBinding bind(fbo_);
    GLenum buffers[kMaxTextures];
    GLsizei count = 0;
    for (GLuint texture : textures) {
      buffers[count] = GLenum(GL_COLOR_ATTACHMENT0 + count);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[count], GL_TEXTURE_2D, texture, 0);
      ++count;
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
