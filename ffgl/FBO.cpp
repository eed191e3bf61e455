/*
 * Creates and frees an offscreen render target: a 2D texture attached as the only colour
 * attachment of a framebuffer. Initialise allocates the texture, confirms the allocation by
 * reading back the size of level 0, then attaches the texture and checks completeness. Release
 * deletes whichever names are set and zeroes every field. Initialise also calls it to undo a
 * target that is only partly built.
 */
#include "ffgl/FBO.h"

#include "ffgl/ScopedBindings.h"

namespace ffglex {

bool FFGLFBO::Initialise(GLsizei width, GLsizei height, GLenum internalFormat) {
  // A second Initialise without a Release in between is refused, so existing names are not leaked.
  if (fbo_ != 0) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (width < 1 || height < 1 || width > maxSize || height > maxSize) return false;

  // Only GL_RGBA8 is declared as byte data; any other format, such as GL_RGBA16F, is declared as
  // float. No pixels are uploaded.
  const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
  glGenTextures(1, &texture_);
  bool allocated = false;
  {
    ScopedTextureBinding bindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
    // A failed allocation leaves level 0 empty. Asking the texture, not the
    // error queue, leaves an error the host has pending where it is (and
    // does not take the host's error for ours).
    GLint levelWidth = 0, levelHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &levelWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &levelHeight);
    allocated = levelWidth == width && levelHeight == height;
  }
  if (!allocated) {
    glDeleteTextures(1, &texture_);
    texture_ = 0;
    return false;
  }

  glGenFramebuffers(1, &fbo_);
  GLenum status;
  {
    ScopedFBOBinding bindFbo(fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  width_ = width;
  height_ = height;
  format_ = internalFormat;
  // Release deletes both the framebuffer and the texture, so a failure leaves this object empty.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

void FFGLFBO::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  fbo_ = renderbuffer_ = texture_ = 0;
  width_ = height_ = 0;
  format_ = 0;
}

}  // namespace ffglex
