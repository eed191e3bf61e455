// Shared pieces of the rendering tests: pictures built on the CPU, a loaded
// plugin with its parameters looked up by name, and instances that render
// frames at a steady host time with the context-state check and the GL
// error watch around every call.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/FfglHost.h"
#include "support/HostTestSupport.h"

namespace lumentest {

// An RGBA float picture, rows bottom-up (GL order), 4 values a pixel.
// Colour is premultiplied unless a function says otherwise.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<float> px;

  Image() = default;
  Image(int w, int h, float r = 0.f, float g = 0.f, float b = 0.f, float a = 0.f);
  float* At(int x, int y) { return &px[(size_t(y) * width + x) * 4]; }
  const float* At(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
  // Sets the pixels x0 <= x < x1, y0 <= y < y1 (clipped) to a straight
  // colour at alpha a, stored premultiplied.
  void Fill(int x0, int y0, int x1, int y1, float r, float g, float b, float a);
  std::vector<uint8_t> ToRgba8() const;  // rounded, clamped
};

// Reads a host framebuffer (or a region of it) as floats.
Image ReadImage(const ffglhost::HostFramebuffer& fb);
Image ReadImage(const ffglhost::HostFramebuffer& fb, int x, int y, int w, int h);

// The region of `image`, as a new picture.
Image Crop(const Image& image, int x, int y, int w, int h);

// Empty when every value is finite and within 0..1 (give or take
// `rangeSlack`) and no colour channel exceeds alpha by more than
// `alphaSlack`; otherwise how many pixels fail and the first of them.
std::string InvalidPremultiplied(const Image& image, float rangeSlack, float alphaSlack);

// Largest absolute channel difference between two pictures of one size.
float MaxAbsDiff(const Image& a, const Image& b);

// Mean of b x b blocks (the size must be divisible by b): a low-pass copy.
Image BoxDown(const Image& image, int b);

// Mean absolute channel difference.
float MeanAbsDiff(const Image& a, const Image& b);

// Bilinear resampling to w x h with clamp-to-edge, as a GL sampler stretches
// a texture over a viewport.
Image Stretch(const Image& image, int w, int h);

// A keyed performer for a picture of w x h: an opaque upright block with a
// gentle colour gradient over the pixels x0 <= x < x1, y0 <= y < y1 on
// transparent black.
Image PerformerBlock(int w, int h, int x0, int y0, int x1, int y1);

class RenderTest;

// One plugin instance. Every call is wrapped in the state check and the GL
// error watch; problems are reported as non-fatal test failures at the
// caller's line.
class Instance {
 public:
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void* Handle() const { return handle_; }
  bool Valid() const { return handle_ != nullptr; }

  // Sets a parameter by name (its own units; options by label index).
  // Adds a failure when the plugin refuses it.
  void Set(const std::string& name, float value, const char* file = __builtin_FILE(),
           int line = __builtin_LINE());
  // Same, but returns the plugin's answer without judging it.
  ffglhost::Result TrySet(uint32_t index, float value, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE());

  // Sets the host time to frame / 60 s, then processes one frame into `fb`
  // over all of it (input may be null). The frame counter advances.
  ffglhost::Result Frame(const ffglhost::HostTexture* input, const ffglhost::HostFramebuffer& fb,
                         const char* file = __builtin_FILE(), int line = __builtin_LINE());
  // Same, with the host viewport set to (x, y, w, h) of `fb`.
  ffglhost::Result FrameIn(const ffglhost::HostTexture* input, const ffglhost::HostFramebuffer& fb,
                           int x, int y, int w, int h, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());
  // Processes an arbitrary (possibly bad) process record, with the checks.
  ffglhost::Result Process(const ffglhost::ff::ProcessRecord* record,
                           const ffglhost::HostFramebuffer& fb, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());
  // `n` frames of the same input.
  void Frames(int n, const ffglhost::HostTexture* input, const ffglhost::HostFramebuffer& fb,
              const char* file = __builtin_FILE(), int line = __builtin_LINE());

  int FrameNumber() const { return frame_; }
  // Moves the host clock on by `frames` frame periods without rendering.
  void SkipFrames(int frames) { frame_ += frames; }
  // De-instantiates now (also done by the destructor).
  void Release(const char* file = __builtin_FILE(), int line = __builtin_LINE());

 private:
  friend class RenderTest;
  Instance(RenderTest* owner, void* handle) : owner_(owner), handle_(handle) {}
  RenderTest* owner_;
  void* handle_;
  int frame_ = 0;
};

// Fixture: a fresh context, the built plugin loaded and initialised, the
// demo clock on (the shaders' time is the host time, so frames are
// reproducible).
class RenderTest : public GLTest {
 protected:
  static void SetUpTestSuite();
#ifdef LUMEN_PLUGIN_PATH
  void SetUp() override { SetUpWith(LUMEN_PLUGIN_PATH); }
#endif
  // Makes the context, loads the plugin at `path` and initialises it.
  void SetUpWith(const char* path);
  // Same with a plugin already wrapped (an in-process plugMain).
  void SetUpWithLibrary(std::unique_ptr<ffglhost::PluginLibrary> library);
  void TearDown() override;

 public:
  ffglhost::PluginLibrary& Plugin() { return *plugin_; }
  // Host index of a parameter by name; fails the test when it is unknown.
  uint32_t Param(const std::string& name);
  const std::vector<std::string>& ParamNames() const { return names_; }

  // A new instance for a plugin viewport (x, y, w, h); null handle on failure.
  std::unique_ptr<Instance> Instantiate(int w, int h, int x = 0, int y = 0,
                                        const char* file = __builtin_FILE(),
                                        int line = __builtin_LINE());

 private:
  std::unique_ptr<ffglhost::PluginLibrary> plugin_;
  std::vector<std::string> names_;
  std::map<std::string, uint32_t> index_;
};

// The picture as a host input texture (RGBA8, or RGBA32F with asFloat), in
// the lower-left corner of a texture of hwWidth x hwHeight (0: same size).
std::unique_ptr<ffglhost::HostTexture> MakeTexture(const Image& image, bool asFloat = false,
                                                   int hwWidth = 0, int hwHeight = 0);

}  // namespace lumentest
