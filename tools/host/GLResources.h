// Host-side GL objects for driving a plugin: input textures, the host's
// framebuffer and the process call that ties them together. All need a
// current context (HeadlessGL) and leave the context's bindings as they were.
// Constructors throw std::runtime_error on bad sizes or GL failures.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "host/PluginLibrary.h"

namespace ffglhost {

// An input texture as a host sends it: the picture (W x H) sits in the
// lower-left corner of a texture of hardware size HW x HH, the rest is
// transparent black. Linear filtering, clamp to edge, no mipmaps.
// Pixel rows run bottom-up (GL order); the caller decides whether colour is
// straight or premultiplied.
class HostTexture {
 public:
  // RGBA8 texture from width*height*4 bytes. hwWidth/hwHeight 0 = same as picture.
  HostTexture(int width, int height, const uint8_t* rgba, int hwWidth = 0, int hwHeight = 0);
  // RGBA32F texture from width*height*4 floats.
  HostTexture(int width, int height, const float* rgba, int hwWidth = 0, int hwHeight = 0);
  ~HostTexture();
  HostTexture(HostTexture&& other) noexcept;
  HostTexture& operator=(HostTexture&& other) noexcept;
  HostTexture(const HostTexture&) = delete;
  HostTexture& operator=(const HostTexture&) = delete;

  GLuint Handle() const { return handle_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int HardwareWidth() const { return hwWidth_; }
  int HardwareHeight() const { return hwHeight_; }
  // The texture as the process record describes it.
  ff::TextureRecord Record() const;

 private:
  void Create(int width, int height, const void* rgba, int hwWidth, int hwHeight, bool isFloat);
  GLuint handle_ = 0;
  int width_ = 0, height_ = 0, hwWidth_ = 0, hwHeight_ = 0;
};

// The host's framebuffer: an FBO with one colour texture (GL_RGBA8 or
// GL_RGBA32F), linear filtering, clamp to edge. Created cleared to 0.
class HostFramebuffer {
 public:
  HostFramebuffer(int width, int height, GLenum internalFormat = GL_RGBA8);
  ~HostFramebuffer();
  HostFramebuffer(HostFramebuffer&& other) noexcept;
  HostFramebuffer& operator=(HostFramebuffer&& other) noexcept;
  HostFramebuffer(const HostFramebuffer&) = delete;
  HostFramebuffer& operator=(const HostFramebuffer&) = delete;

  GLuint Fbo() const { return fbo_; }
  GLuint ColorTexture() const { return texture_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  GLenum Format() const { return format_; }

  // What a host does before calling the plugin: bind as draw and read
  // framebuffer and set the viewport to the whole framebuffer.
  void Bind() const;
  // Clears to the colour; keeps the bindings and the clear colour as they were.
  void Clear(float r, float g, float b, float a) const;
  // Read back the whole framebuffer (or a region), rows bottom-up, 4 values a
  // pixel. Bindings and pack state are restored.
  std::vector<uint8_t> ReadRgba8() const { return ReadRgba8(0, 0, width_, height_); }
  std::vector<uint8_t> ReadRgba8(int x, int y, int w, int h) const;
  std::vector<float> ReadRgba32F() const { return ReadRgba32F(0, 0, width_, height_); }
  std::vector<float> ReadRgba32F(int x, int y, int w, int h) const;

 private:
  void Read(int x, int y, int w, int h, GLenum type, void* out) const;
  GLuint fbo_ = 0;
  GLuint texture_ = 0;
  int width_ = 0, height_ = 0;
  GLenum format_ = GL_RGBA8;
};

// Fills the process record with zero (input == nullptr) or one input texture
// and the given host FBO, and calls process OpenGL. The caller has bound the
// framebuffer and set the viewport.
Result ProcessFrame(PluginLibrary& plugin, void* instance, const HostTexture* input,
                    GLuint hostFbo);
// Same, binding `target` and setting the viewport to all of it first (as Bind()).
Result ProcessFrame(PluginLibrary& plugin, void* instance, const HostTexture* input,
                    const HostFramebuffer& target);

}  // namespace ffglhost
