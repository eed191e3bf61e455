/*
 * Creates and releases the pipeline's framebuffers: a target cleared in place, a framebuffer over
 * several textures the caller owns, a stencil renderbuffer with its own framebuffer, ping-pong
 * pairs, and a two-slot store of targets keyed by size and format. MultiTarget and StencilTarget
 * release first and release again on failure, so a failed one reports Exists() false.
 */
#include "fxbase/RenderTargets.h"

#include "ffgl/ScopedBindings.h"

namespace fxbase {

void ClearTarget(const ffglex::FFGLFBO& target) {
  if (!target.Exists()) return;
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  const GLfloat transparent[4] = {0.f, 0.f, 0.f, 0.f};
  // glClearBufferfv clears draw buffer 0 directly, so neither the clear colour nor the viewport is
  // used or changed.
  glClearBufferfv(GL_COLOR, 0, transparent);
}

bool MultiTarget::Create(std::initializer_list<GLuint> textures) {
  Release();
  // Takes two to four textures; any zero texture fails before a framebuffer is made.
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
    // Without this list only attachment 0 would be written; the list is stored with this
    // framebuffer, so it holds on every later bind.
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

bool StencilTarget::Create(int width, int height) {
  Release();
  glGenRenderbuffers(1, &renderbuffer_);
  glGenFramebuffers(1, &fbo_);
  if (!renderbuffer_ || !fbo_) {
    Release();
    return false;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GLenum status;
  {
    ffglex::ScopedFBOBinding bind(fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffer_);
    // With no colour attachment, setting draw and read buffers to GL_NONE keeps the framebuffer
    // from being incomplete over a missing colour buffer.
    glDrawBuffer(GL_NONE);  // per-framebuffer state
    glReadBuffer(GL_NONE);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  // A renderbuffer without storage (out of memory) leaves the framebuffer
  // incomplete, which this catches without reading the error queue.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

bool StencilTarget::AttachTo(GLuint framebuffer) {
  if (!renderbuffer_ || !framebuffer) return false;
  ffglex::ScopedFBOBinding bind(framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer_);
  // False when the framebuffer is incomplete with the stencil; the attachment stays in place
  // either way.
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void StencilTarget::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  fbo_ = renderbuffer_ = 0;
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

ffglex::FFGLFBO* RecentTargets::Ensure(int width, int height, GLenum format) {
  for (int i = 0; i < 2; ++i) {
    ffglex::FFGLFBO& t = targets_[i];
    if (t.Exists() && t.GetWidth() == width && t.GetHeight() == height &&
        t.GetInternalFormat() == format) {
      // A match becomes the latest: after sizes A then B then A, a new size C replaces B.
      latest_ = i;
      return &t;
    }
  }
  // The other slot is the one used longer ago (or empty).
  latest_ = targets_[latest_].Exists() ? 1 - latest_ : latest_;
  ffglex::FFGLFBO& t = targets_[latest_];
  t.Release();
  // On failure the slot is left released, and Latest() then names a target that does not exist.
  if (!t.Initialise(width, height, format)) {
    t.Release();
    return nullptr;
  }
  return &t;
}

void RecentTargets::Release() {
  for (ffglex::FFGLFBO& t : targets_) t.Release();
  latest_ = 0;
}

}  // namespace fxbase
