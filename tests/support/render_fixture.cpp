/*
 * Test-side helpers for rendering plugins: an RGBA float Image with comparison, resampling and
 * premultiplied-validity checks, an Instance that drives one plugin instance, and the RenderTest
 * fixture, which loads a library, makes a GL context and maps parameter names to indices. Every
 * plugin call goes through Checked, which records the GL state and watches for errors around the
 * call and reports any problem at the caller's file and line. Instance keeps its own frame counter
 * to feed the plugin a fixed 60 fps clock. RenderTest must be set up through SetUpWith or
 * SetUpWithLibrary before Param or Instantiate are used.
 */
#include "support/render_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace lumentest {

using ffglhost::HostFramebuffer;
using ffglhost::HostTexture;
using ffglhost::Result;

// ------------------------------------------------------------------ pictures

Image::Image(int w, int h, float r, float g, float b, float a)
    : width(w), height(h), px(size_t(w) * h * 4) {
  // Stores the colour exactly as given, without premultiplying, unlike Fill.
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
}

// Clips the half-open rectangle [x0,x1)×[y0,y1) to the image and writes premultiplied colour, so
// (1, 0.5, 0, 0.5) is stored as 0.5, 0.25, 0, 0.5.
void Image::Fill(int x0, int y0, int x1, int y1, float r, float g, float b, float a) {
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      float* p = At(x, y);
      p[0] = r * a;
      p[1] = g * a;
      p[2] = b * a;
      p[3] = a;
    }
}

std::vector<uint8_t> Image::ToRgba8() const {
  std::vector<uint8_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    // Non-finite values become 0 and the rest clamp to 0..1 before rounding, so 0.5 maps to 128
    // and 1.7 to 255.
    const float v = std::isfinite(px[i]) ? std::min(1.f, std::max(0.f, px[i])) : 0.f;
    out[i] = uint8_t(std::lround(v * 255.f));
  }
  return out;
}

Image ReadImage(const HostFramebuffer& fb) { return ReadImage(fb, 0, 0, fb.Width(), fb.Height()); }

Image ReadImage(const HostFramebuffer& fb, int x, int y, int w, int h) {
  Image image(w, h);
  // The pixel vector from the constructor is replaced wholesale by the framebuffer read.
  image.px = fb.ReadRgba32F(x, y, w, h);
  return image;
}

Image Crop(const Image& image, int x, int y, int w, int h) {
  Image out(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) std::copy_n(image.At(x + i, y + j), 4, out.At(i, j));
  return out;
}

std::string InvalidPremultiplied(const Image& image, float rangeSlack, float alphaSlack) {
  int bad = 0;
  std::ostringstream first;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float* p = image.At(x, y);
      bool ok = true;
      // A pixel fails when any channel is non-finite or outside the slack-widened 0..1, or when a
      // colour channel exceeds alpha plus alphaSlack. With alphaSlack 0.01, (0.6, 0.2, 0.1, 0.5)
      // fails because 0.6 > 0.51.
      for (int c = 0; c < 4; ++c)
        ok = ok && std::isfinite(p[c]) && p[c] >= -rangeSlack && p[c] <= 1.f + rangeSlack;
      for (int c = 0; c < 3; ++c) ok = ok && p[c] <= p[3] + alphaSlack;
      // Only the first bad pixel in row-major order is described, while bad++ still counts every
      // one.
      if (!ok && bad++ == 0)
        first << " first at (" << x << ", " << y << "): " << p[0] << " " << p[1] << " " << p[2]
              << " " << p[3];
    }
  // An empty string means every pixel passed.
  if (!bad) return "";
  return std::to_string(bad) +
         " pixels are not valid premultiplied colour (a value not finite or outside 0..1, "
         "or a colour channel above alpha);" +
         first.str();
}

float MaxAbsDiff(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height)
    throw std::invalid_argument("MaxAbsDiff: sizes differ");
  float m = 0.f;
  // Compares all four channels, alpha included, element by element.
  for (size_t i = 0; i < a.px.size(); ++i) m = std::max(m, std::fabs(a.px[i] - b.px[i]));
  return m;
}

float MeanAbsDiff(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height)
    throw std::invalid_argument("MeanAbsDiff: sizes differ");
  double s = 0.0;
  for (size_t i = 0; i < a.px.size(); ++i) s += std::fabs(a.px[i] - b.px[i]);
  // Sums in double and averages over every channel value, not over pixels.
  return float(s / double(a.px.size()));
}

Image BoxDown(const Image& image, int b) {
  // b must divide both sides. A 64×32 image with b = 4 gives 16×8, and each output pixel is the
  // mean of a 4×4 block.
  if (image.width % b || image.height % b)
    throw std::invalid_argument("BoxDown: size not divisible");
  Image out(image.width / b, image.height / b);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        double s = 0.0;
        for (int j = 0; j < b; ++j)
          for (int i = 0; i < b; ++i) s += image.At(x * b + i, y * b + j)[c];
        out.At(x, y)[c] = float(s / (b * b));
      }
  return out;
}

Image Stretch(const Image& image, int w, int h) {
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    // Maps output pixel centres onto source pixel centres and clamps at the edges. Stretching a
    // width of 4 to 8, x = 3 gives sx = 1.25, which blends source columns 1 and 2 with weight
    // 0.25.
    const float sy =
        std::clamp((float(y) + 0.5f) * image.height / h - 0.5f, 0.f, float(image.height - 1));
    const int y0 = int(sy), y1 = std::min(y0 + 1, image.height - 1);
    const float fy = sy - float(y0);
    for (int x = 0; x < w; ++x) {
      const float sx =
          std::clamp((float(x) + 0.5f) * image.width / w - 0.5f, 0.f, float(image.width - 1));
      const int x0 = int(sx), x1 = std::min(x0 + 1, image.width - 1);
      const float fx = sx - float(x0);
      for (int c = 0; c < 4; ++c) {
        // top samples row y1 and bottom samples row y0, and the output blends them by fy.
        const float top = image.At(x0, y1)[c] * (1.f - fx) + image.At(x1, y1)[c] * fx;
        const float bottom = image.At(x0, y0)[c] * (1.f - fx) + image.At(x1, y0)[c] * fx;
        out.At(x, y)[c] = bottom * (1.f - fy) + top * fy;
      }
    }
  }
  return out;
}

Image PerformerBlock(int w, int h, int x0, int y0, int x1, int y1) {
  Image image(w, h);
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
      // u and v run from 0 at the block's first pixel towards 1, and max(1, …) keeps an empty span
      // from dividing by zero.
      const float u = float(x - x0) / float(std::max(1, x1 - x0));
      const float v = float(y - y0) / float(std::max(1, y1 - y0));
      // Writes an opaque gradient, with red from 0.55 towards 0.85 along x and green from 0.35
      // towards 0.65 along y. Pixels outside the block keep the Image(w, h) fill.
      image.Fill(x, y, x + 1, y + 1, 0.55f + 0.3f * u, 0.35f + 0.3f * v, 0.25f, 1.f);
    }
  return image;
}

std::unique_ptr<HostTexture> MakeTexture(const Image& image, bool asFloat, int hwWidth,
                                         int hwHeight) {
  if (asFloat)
    return std::make_unique<HostTexture>(image.width, image.height, image.px.data(), hwWidth,
                                         hwHeight);
  // The byte path goes through ToRgba8, so values are clamped and rounded as they are there.
  const std::vector<uint8_t> bytes = image.ToRgba8();
  return std::make_unique<HostTexture>(image.width, image.height, bytes.data(), hwWidth, hwHeight);
}

// ------------------------------------------------------------------ checked calls

namespace {

// Runs `call` between a state record and its verification, with the GL
// error watch around it; reports at the caller's line.
template <typename Call>
auto Checked(const char* what, const char* file, int line, Call&& call) {
  // The state is recorded before the call and verified after it. Both checks add only non-fatal
  // failures, so the call's result is returned either way.
  ffglhost::GLStateCheck check;
  ffglhost::GLErrorWatch watch;
  auto result = call();
  const ::testing::AssertionResult clean = StateClean(check, what);
  if (!clean) ADD_FAILURE_AT(file, line) << clean.message();
  const ::testing::AssertionResult noErrors = NoGLErrors(watch, what);
  if (!noErrors) ADD_FAILURE_AT(file, line) << noErrors.message();
  return result;
}

}  // namespace

Instance::~Instance() { Release(); }

void Instance::Release(const char* file, int line) {
  if (!handle_) return;
  void* h = handle_;
  // The handle is cleared before de-instantiating, so the destructor or a second Release does
  // nothing, even when de-instantiation failed.
  handle_ = nullptr;
  const Result r =
      Checked("de-instantiate", file, line, [&] { return owner_->Plugin().DeinstantiateGL(h); });
  if (!r.ok()) ADD_FAILURE_AT(file, line) << "de-instantiate failed";
}

void Instance::Set(const std::string& name, float value, const char* file, int line) {
  // An unknown name already fails in Param, and the resulting kFail index is still passed on to
  // TrySet.
  const uint32_t index = owner_->Param(name);
  const Result r = TrySet(index, value, file, line);
  if (!r.ok())
    ADD_FAILURE_AT(file, line) << "set parameter " << name << " = " << value << " refused";
}

Result Instance::TrySet(uint32_t index, float value, const char* file, int line) {
  return Checked("set parameter", file, line,
                 [&] { return owner_->Plugin().SetParameter(handle_, index, value); });
}

Result Instance::Frame(const HostTexture* input, const HostFramebuffer& fb, const char* file,
                       int line) {
  return FrameIn(input, fb, 0, 0, fb.Width(), fb.Height(), file, line);
}

Result Instance::FrameIn(const HostTexture* input, const HostFramebuffer& fb, int x, int y, int w,
                         int h, const char* file, int line) {
  // The framebuffer and viewport are set before Checked records the state, so the plugin must
  // leave both as it found them.
  fb.Bind();
  glViewport(x, y, w, h);
  // Time comes from the frame count before the increment, so the first frame runs at 0 s and the
  // third at 2/60 s.
  const double seconds = double(frame_) / 60.0;
  ++frame_;
  const Result timeSet =
      Checked("set time", file, line, [&] { return owner_->Plugin().SetTime(handle_, seconds); });
  // A refused time is reported, but the frame is still processed.
  if (!timeSet.ok()) ADD_FAILURE_AT(file, line) << "set time refused";
  return Checked("process", file, line, [&] {
    return ffglhost::ProcessFrame(owner_->Plugin(), handle_, input, fb.Fbo());
  });
}

Result Instance::Process(const ffglhost::ff::ProcessRecord* record, const HostFramebuffer& fb,
                         const char* file, int line) {
  fb.Bind();
  const double seconds = double(frame_) / 60.0;
  ++frame_;
  // Unlike FrameIn, the viewport is left alone and a refused time is not reported, though Checked
  // still reports state leaks and GL errors.
  Checked("set time", file, line, [&] { return owner_->Plugin().SetTime(handle_, seconds); });
  return Checked("process", file, line,
                 [&] { return owner_->Plugin().ProcessOpenGL(handle_, record); });
}

void Instance::Frames(int n, const HostTexture* input, const HostFramebuffer& fb, const char* file,
                      int line) {
  for (int i = 0; i < n; ++i) {
    const Result r = Frame(input, fb, file, line);
    if (!r.ok()) {
      // frame_ counts every frame this instance has started, the failing one included. On a fresh
      // instance, two good frames followed by a failure report "frame 3".
      ADD_FAILURE_AT(file, line) << "frame " << frame_ << " failed";
      return;
    }
  }
}

// ------------------------------------------------------------------ fixture

void RenderTest::SetUpTestSuite() {
  // The shaders' time follows the host's time stamps: reproducible frames.
#ifdef _WIN32
  _putenv_s("FX_DEMO_CLOCK", "1");
#else
  setenv("FX_DEMO_CLOCK", "1", 1);
#endif
}

void RenderTest::SetUpWith(const char* path) {
  std::string error;
  std::unique_ptr<ffglhost::PluginLibrary> library = ffglhost::PluginLibrary::Load(path, &error);
  // A load failure returns from here with a fatal failure before any GL context is made.
  ASSERT_TRUE(library) << "cannot load " << path << ": " << error;
  SetUpWithLibrary(std::move(library));
}

void RenderTest::SetUpWithLibrary(std::unique_ptr<ffglhost::PluginLibrary> library) {
  // The context must exist before Initialise. If it cannot be made, the library is dropped unused
  // when this function returns.
  GLTest::SetUp();
  if (HasFatalFailure()) return;
  plugin_ = std::move(library);
  ASSERT_TRUE(plugin_);
  ASSERT_TRUE(plugin_->Initialise().ok());
  const uint32_t n = plugin_->NumParameters();
  ASSERT_NE(n, ffglhost::ff::kFail);
  for (uint32_t i = 0; i < n; ++i) {
    // 64 is the name length handed to the host call. names_ keeps index order and index_ maps each
    // name to its index, with the last one winning for a duplicate name.
    const std::optional<std::string> name = plugin_->ParameterName(i, 64);
    ASSERT_TRUE(name) << "parameter " << i;
    names_.push_back(*name);
    index_[*name] = i;
  }
}

void RenderTest::TearDown() {
  // Deinitialise runs while the GL context from GLTest still exists, which is why GLTest::TearDown
  // comes last.
  if (plugin_) plugin_->Deinitialise();
  plugin_.reset();
  GLTest::TearDown();
}

uint32_t RenderTest::Param(const std::string& name) {
  auto it = index_.find(name);
  if (it == index_.end()) {
    ADD_FAILURE() << "no parameter named " << name;
    // Reports non-fatally and returns kFail, so the caller carries on with that index.
    return ffglhost::ff::kFail;
  }
  return it->second;
}

std::unique_ptr<Instance> RenderTest::Instantiate(int w, int h, int x, int y, const char* file,
                                                  int line) {
  void* handle = Checked("instantiate", file, line, [&] {
    // The rectangle is passed in the order x, y, width, height.
    return plugin_->InstantiateGL({uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)});
  });
  if (!handle) ADD_FAILURE_AT(file, line) << "instantiate failed";
  // An Instance is returned even for a null handle, and its Release then skips de-instantiation.
  return std::unique_ptr<Instance>(new Instance(this, handle));
}

}  // namespace lumentest
