// A framebuffer with one colour texture (linear filtering, clamp-to-edge).
// It exists while its framebuffer name is not 0. No GL call in the destructor.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLFBO {
 public:
  FFGLFBO() = default;
  FFGLFBO(const FFGLFBO&) = delete;
  FFGLFBO& operator=(const FFGLFBO&) = delete;

  // Fails when this object already holds a framebuffer, the size is not
  // within 1 .. GL_MAX_TEXTURE_SIZE, GL runs out of memory, or the
  // framebuffer is incomplete; a failure leaves nothing behind.
  bool Initialise(GLsizei width, GLsizei height, GLenum internalFormat = GL_RGBA8);
  void Release();

  bool Exists() const { return fbo_ != 0; }
  GLuint GetGLID() const { return fbo_; }
  GLuint GetTextureHandle() const { return texture_; }
  GLsizei GetWidth() const { return width_; }
  GLsizei GetHeight() const { return height_; }
  GLenum GetInternalFormat() const { return format_; }

 private:
  GLuint fbo_ = 0;
  GLuint texture_ = 0;
  GLuint renderbuffer_ = 0;  // never made by this system; released if present
  GLsizei width_ = 0;
  GLsizei height_ = 0;
  GLenum format_ = 0;
};

}  // namespace ffglex
