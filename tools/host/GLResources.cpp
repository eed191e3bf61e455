/*
 * Creates and frees the host's GL objects for a plugin run: RGBA textures holding an input picture
 * padded to a hardware size, and a framebuffer with one colour texture that the plugin draws into
 * and the host reads back. Small scope guards in the anonymous namespace capture a piece of GL
 * state when built and put it back when destroyed, so each creation, clear and read leaves the
 * caller's bindings and pixel-store settings as it found them. ProcessFrame packs an optional
 * input texture and the target FBO into an FFGL process record and hands it to the plugin. Every
 * function needs a current context.
 */
#include "host/GLResources.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace ffglhost {

namespace {

// Starts at 0, so a query that writes nothing yields 0.
GLint GetInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Saves and restores the pixel store state of one direction (pack or unpack)
// plus the matching pixel buffer binding, and sets tightly packed rows.
class ScopedPixelStore {
 public:
  // Each value is captured in the initialiser list before Apply overwrites it, so the destructor
  // can restore the exact earlier state.
  explicit ScopedPixelStore(bool pack)
      : pack_(pack),
        buffer_(GetInt(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING)),
        alignment_(GetInt(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT)),
        rowLength_(GetInt(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH)),
        skipPixels_(GetInt(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS)),
        skipRows_(GetInt(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS)) {
    // Unbinding the pixel buffer makes the data pointer of glTexImage2D or glReadPixels an address
    // in client memory. Alignment 1 with zero row length and skips means rows follow each other
    // with no padding, matching the vectors built here.
    Apply(0, 1, 0, 0, 0);
  }
  ~ScopedPixelStore() { Apply(buffer_, alignment_, rowLength_, skipPixels_, skipRows_); }

 private:
  void Apply(GLint buffer, GLint alignment, GLint rowLength, GLint skipPixels, GLint skipRows) {
    glBindBuffer(pack_ ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER,
                 static_cast<GLuint>(buffer));
    glPixelStorei(pack_ ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(pack_ ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(pack_ ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(pack_ ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, skipRows);
  }
  bool pack_;
  GLint buffer_, alignment_, rowLength_, skipPixels_, skipRows_;
};

// Keeps the 2D texture binding of the active unit.
class ScopedTexture2D {
 public:
  ScopedTexture2D() : previous_(GetInt(GL_TEXTURE_BINDING_2D)) {}
  ~ScopedTexture2D() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }

 private:
  GLint previous_;
};

// Draw and read bindings are saved separately because binding GL_FRAMEBUFFER inside the scope
// changes both.
class ScopedFramebuffers {
 public:
  ScopedFramebuffers()
      : draw_(GetInt(GL_DRAW_FRAMEBUFFER_BINDING)), read_(GetInt(GL_READ_FRAMEBUFFER_BINDING)) {}
  ~ScopedFramebuffers() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
  }

 private:
  GLint draw_, read_;
};

// Rejects an empty picture, a hardware size smaller than the picture, or a side beyond
// GL_MAX_TEXTURE_SIZE. With a maximum of 16384, 256x144 in 256x144 passes, while 256x144 in
// 200x144 and 0x144 throw std::invalid_argument.
void CheckSize(int width, int height, int hwWidth, int hwHeight, const char* what) {
  const int maxSize = GetInt(GL_MAX_TEXTURE_SIZE);
  if (width < 1 || height < 1 || hwWidth < width || hwHeight < height || hwWidth > maxSize ||
      hwHeight > maxSize)
    throw std::invalid_argument(std::string(what) + ": bad size " + std::to_string(width) + "x" +
                                std::to_string(height) + " in " + std::to_string(hwWidth) + "x" +
                                std::to_string(hwHeight));
}

// Acts on whatever texture is bound to GL_TEXTURE_2D, so callers bind the new texture first. Max
// level 0 declares the base level the only one.
void SetSampling() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

}  // namespace

// ------------------------------------------------------------------ HostTexture

HostTexture::HostTexture(int width, int height, const uint8_t* rgba, int hwWidth, int hwHeight) {
  Create(width, height, rgba, hwWidth, hwHeight, false);
}

HostTexture::HostTexture(int width, int height, const float* rgba, int hwWidth, int hwHeight) {
  Create(width, height, rgba, hwWidth, hwHeight, true);
}

void HostTexture::Create(int width, int height, const void* rgba, int hwWidth, int hwHeight,
                         bool isFloat) {
  // 0 comes from the default arguments; it is replaced before the size check so CheckSize sees
  // real sizes.
  if (hwWidth == 0) hwWidth = width;
  if (hwHeight == 0) hwHeight = height;
  CheckSize(width, height, hwWidth, hwHeight, "HostTexture");
  // Bytes per texel: 4 for RGBA8, 16 for RGBA32F.
  const size_t texel = isFloat ? 4 * sizeof(float) : 4;
  // Whole hardware-sized image, transparent outside the picture.
  std::vector<unsigned char> image(size_t(hwWidth) * hwHeight * texel, 0);
  // Copies the picture row by row into the wider image. A 100x50 RGBA8 picture in 128x64 sends row
  // r from source byte r*400 to image byte r*512, 400 bytes each, leaving columns 100..127 and
  // rows 50..63 zero. A null pointer leaves the whole texture transparent black.
  if (rgba) {
    const auto* src = static_cast<const unsigned char*>(rgba);
    for (int row = 0; row < height; ++row)
      std::memcpy(&image[size_t(row) * hwWidth * texel], src + size_t(row) * width * texel,
                  size_t(width) * texel);
  }
  // Guards are destroyed in reverse order, so unpack state is restored first and the earlier 2D
  // binding last, after the texture is filled and configured.
  ScopedTexture2D keepBinding;
  ScopedPixelStore unpack(false);
  glGenTextures(1, &handle_);
  glBindTexture(GL_TEXTURE_2D, handle_);
  glTexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F : GL_RGBA8, hwWidth, hwHeight, 0, GL_RGBA,
               isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, image.data());
  SetSampling();
  // Size fields are set only after every GL call, so they describe the texture just made.
  width_ = width;
  height_ = height;
  hwWidth_ = hwWidth;
  hwHeight_ = hwHeight;
}

HostTexture::~HostTexture() {
  if (handle_) glDeleteTextures(1, &handle_);
}

// Members start at zero from their initialisers, so the assignment deletes nothing and just takes
// over other's handle.
HostTexture::HostTexture(HostTexture&& other) noexcept { *this = std::move(other); }

HostTexture& HostTexture::operator=(HostTexture&& other) noexcept {
  if (this != &other) {
    // Frees this object's texture before taking over; other is left with handle 0 so its
    // destructor deletes nothing.
    if (handle_) glDeleteTextures(1, &handle_);
    handle_ = std::exchange(other.handle_, 0u);
    width_ = other.width_;
    height_ = other.height_;
    hwWidth_ = other.hwWidth_;
    hwHeight_ = other.hwHeight_;
  }
  return *this;
}

// Sizes go out unsigned; CheckSize has already ensured each is at least 1.
ff::TextureRecord HostTexture::Record() const {
  return {uint32_t(width_), uint32_t(height_), uint32_t(hwWidth_), uint32_t(hwHeight_), handle_};
}

// ------------------------------------------------------------------ HostFramebuffer

HostFramebuffer::HostFramebuffer(int width, int height, GLenum internalFormat) {
  if (internalFormat != GL_RGBA8 && internalFormat != GL_RGBA32F)
    throw std::invalid_argument("HostFramebuffer: format must be GL_RGBA8 or GL_RGBA32F");
  // The framebuffer texture has no padding, so its hardware size equals the requested size.
  CheckSize(width, height, width, height, "HostFramebuffer");
  width_ = width;
  height_ = height;
  format_ = internalFormat;
  {
    ScopedTexture2D keepBinding;
    ScopedPixelStore unpack(false);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA,
                 internalFormat == GL_RGBA32F ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    SetSampling();
  }
  GLenum status;
  {
    ScopedFramebuffers keepBindings;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  // Both names are deleted here because a constructor that throws never runs the destructor.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &texture_);
    throw std::runtime_error("HostFramebuffer: incomplete framebuffer (status " +
                             std::to_string(status) + ")");
  }
  // Clear binds fbo_ itself, so it must come after fbo_ is set above.
  Clear(0.0f, 0.0f, 0.0f, 0.0f);
}

HostFramebuffer::~HostFramebuffer() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (texture_) glDeleteTextures(1, &texture_);
}

HostFramebuffer::HostFramebuffer(HostFramebuffer&& other) noexcept { *this = std::move(other); }

HostFramebuffer& HostFramebuffer::operator=(HostFramebuffer&& other) noexcept {
  if (this != &other) {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = std::exchange(other.fbo_, 0u);
    texture_ = std::exchange(other.texture_, 0u);
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
  }
  return *this;
}

// Unlike the other methods this changes the context and does not restore it; a GLStateCheck built
// afterwards records this binding and viewport as the host's.
void HostFramebuffer::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

// Scissor, colour mask and clear colour all affect glClear, so each is forced open for a full
// clear and then put back.
void HostFramebuffer::Clear(float r, float g, float b, float a) const {
  ScopedFramebuffers keepBindings;
  GLfloat previousColor[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previousColor);
  GLboolean previousMask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, previousMask);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(previousColor[0], previousColor[1], previousColor[2], previousColor[3]);
  glColorMask(previousMask[0], previousMask[1], previousMask[2], previousMask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

void HostFramebuffer::Read(int x, int y, int w, int h, GLenum type, void* out) const {
  // The region must lie wholly inside; on a 256x144 framebuffer, x 200 with w 100 ends at 300 and
  // throws std::out_of_range.
  if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > width_ || y + h > height_)
    throw std::out_of_range("HostFramebuffer: read region outside the framebuffer");
  ScopedFramebuffers keepBindings;
  // Tight rows with no pack buffer, so out receives exactly w*h*4 values.
  ScopedPixelStore pack(true);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glReadPixels(x, y, w, h, GL_RGBA, type, out);
}

std::vector<uint8_t> HostFramebuffer::ReadRgba8(int x, int y, int w, int h) const {
  // Negative sizes give an empty vector rather than a huge allocation; Read then throws on them.
  std::vector<uint8_t> pixels(size_t(std::max(w, 0)) * std::max(h, 0) * 4);
  Read(x, y, w, h, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::vector<float> HostFramebuffer::ReadRgba32F(int x, int y, int w, int h) const {
  std::vector<float> pixels(size_t(std::max(w, 0)) * std::max(h, 0) * 4);
  Read(x, y, w, h, GL_FLOAT, pixels.data());
  return pixels;
}

// ------------------------------------------------------------------ process

Result ProcessFrame(PluginLibrary& plugin, void* instance, const HostTexture* input,
                    GLuint hostFbo) {
  // Zero-initialised, so without input the record holds no input textures and a null array. The
  // array points at locals, valid only during this call.
  ff::TextureRecord texture{};
  ff::TextureRecord* textures[1] = {&texture};
  ff::ProcessRecord record{};
  if (input) {
    texture = input->Record();
    record.numInputTextures = 1;
    record.inputTextures = textures;
  }
  record.HostFBO = hostFbo;
  return plugin.ProcessOpenGL(instance, &record);
}

Result ProcessFrame(PluginLibrary& plugin, void* instance, const HostTexture* input,
                    const HostFramebuffer& target) {
  // Leaves target bound with a full viewport, both for the plugin and for a GLStateCheck to
  // compare against.
  target.Bind();
  return ProcessFrame(plugin, instance, input, target.Fbo());
}

}  // namespace ffglhost
