// Whatever the host sends, the output stays a valid premultiplied picture:
// every parameter driven over its range and past it (NaN, infinities, huge
// values), and an input picture full of non-finite and out-of-range texels.
// Read back as float, every output value is finite, within 0..1, and no
// colour channel exceeds alpha. The fixture checks the context state and GL
// errors around every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

// A wide strip keeps the field at 480 x 120 and a few hundred frames cheap.
constexpr int kW = 96;
constexpr int kH = 24;
// Float targets hold what the shaders wrote, unclamped; allow rounding only.
constexpr float kSlack = 1e-5f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A performer that moves one pixel a frame to and fro, with a soft edge.
Image MovingPerformer(int frame) {
  const int x0 = kW / 3 + (frame % 16 < 8 ? frame % 8 : 8 - frame % 8);
  Image image = lumentest::PerformerBlock(kW, kH, x0, 0, x0 + kW / 6, kH * 5 / 6);
  for (int i = 0; i < 4; ++i)
    image.Fill(x0 + kW / 6 + i, 0, x0 + kW / 6 + i + 1, kH * 2 / 3, 0.9f, 0.8f, 0.2f,
               0.8f - 0.2f * i);
  return image;
}

// Empty when every value is finite, in 0..1 and premultiplied.
std::string Invalid(const Image& out) {
  return lumentest::InvalidPremultiplied(out, kSlack, kSlack);
}

std::string Show(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

class RenderRobustness : public lumentest::RenderTest {};

TEST_F(RenderRobustness, EveryParameterOverItsRangeAndBeyond) {
  auto instance = Instantiate(kW, kH);
  ASSERT_TRUE(instance->Valid());
  // The relief on, so that its code runs under every sweep.
  instance->Set("Volume_3D", 0.6f);
  HostFramebuffer fb(kW, kH, GL_RGBA32F);
  instance->Frames(2, lumentest::MakeTexture(MovingPerformer(0)).get(), fb);

  ffglhost::PluginLibrary& plugin = Plugin();
  int frames = 0;
  for (uint32_t index = 0; index < ParamNames().size(); ++index) {
    const std::string& name = ParamNames()[index];
    std::vector<float> values;
    if (plugin.ParameterType(index) == 11) {  // option: every label, then nonsense
      const uint32_t labels = plugin.NumParameterElements(index);
      ASSERT_NE(labels, ffglhost::ff::kFail) << name;
      for (uint32_t i = 0; i < labels; ++i) values.push_back(float(i));
      values.insert(values.end(), {float(labels), -1.f, 0.5f, 1e9f});
    } else {
      const std::optional<ffglhost::Range> range = plugin.GetRange(index);
      ASSERT_TRUE(range) << name;
      values = {range->min, 0.5f * (range->min + range->max), range->max, range->min - 1.f,
                range->max + 1e6f};
    }
    values.insert(values.end(), {kNaN, kInf, -kInf});

    for (const float v : values) {
      SCOPED_TRACE(name + " = " + Show(v));
      const ffglhost::Result answer = instance->TrySet(index, v);
      EXPECT_TRUE(answer.ok() || answer.failed()) << "answer " << answer.code;
      const auto input = lumentest::MakeTexture(MovingPerformer(frames));
      ASSERT_TRUE(instance->Frame(input.get(), fb).ok());
      ++frames;
      const std::string problem = Invalid(lumentest::ReadImage(fb));
      EXPECT_TRUE(problem.empty()) << problem;
    }
    const std::optional<float> standard = plugin.ParameterDefault(index);
    ASSERT_TRUE(standard) << name;
    instance->Set(name, name == "Volume_3D" ? 0.6f : *standard);
  }
  EXPECT_GT(frames, 200);
}

TEST_F(RenderRobustness, HostileInputPicture) {
  // A float input with NaN, infinities, negative and huge values and colour
  // above alpha, scattered over a performer and the background. Some
  // settings read the host's picture directly in the main pass (Full Frame,
  // or no edge smoothing, without the reveal).
  Image picture = lumentest::PerformerBlock(kW, kH, kW / 3, 0, kW / 2, kH * 5 / 6);
  const float bad[][4] = {
      {kNaN, 0.5f, 0.5f, 1.f},  {0.5f, 0.5f, 0.5f, kNaN}, {kInf, kInf, kInf, kInf},
      {-kInf, 0.f, 0.f, 1.f},   {-3.f, -1.f, 2.f, 0.5f},  {1e6f, 1e6f, 1e6f, 1e6f},
      {0.9f, 0.9f, 0.9f, 0.1f}, {0.f, 0.f, 0.f, -kInf},
  };
  int k = 0;
  for (int y = 0; y < kH; y += 3)
    for (int x = (y * 5) % 7; x < kW; x += 7) std::copy_n(bad[k++ % 8], 4, picture.At(x, y));
  const auto input = lumentest::MakeTexture(picture, /*asFloat=*/true);

  using Settings = std::vector<std::pair<std::string, float>>;
  const std::pair<const char*, Settings> cases[] = {
      {"defaults", {}},
      {"full frame", {{"Scope", 0}}},
      {"full frame, studio look", {{"Scope", 0}, {"Studio_3D", 1}, {"Volume_3D", 1}}},
      {"no edge smoothing, studio look", {{"Edge_Smooth", 0}, {"Studio_3D", 1}, {"Volume_3D", 1}}},
      {"motion reveal", {{"Motion_Mode", 1}, {"Motion", 1}, {"Motion_Sens", 1}}},
      {"luma key at half scale", {{"Mask_Source", 1}, {"Render_Scale", 3}, {"Inertia", 2}}},
  };
  for (const auto& [name, settings] : cases) {
    SCOPED_TRACE(name);
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    for (const auto& [param, value] : settings) instance->Set(param, value);
    HostFramebuffer fb(kW, kH, GL_RGBA32F);
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(instance->Frame(input.get(), fb).ok());
      const std::string problem = Invalid(lumentest::ReadImage(fb));
      EXPECT_TRUE(problem.empty()) << "frame " << f << ": " << problem;
    }
  }
}

}  // namespace

// ------------------------------------------------------------------ host GL errors

namespace {

// An error of the host's own, left in the GL error queue: a call that GL
// rejects without changing any state.
void LeaveHostError() { glBindFramebuffer(0x1234, 0); }

}  // namespace

TEST_F(RenderRobustness, HostErrorLeftPendingIsNeitherTakenNorMistaken) {
  // A host that leaves a GL error pending before every call: targets are
  // still created (the field set on the first frame, the reveal pair, the
  // pooled target of the reduced scale), frames render exactly as for a
  // tidy host, and the host still finds its own error afterwards.
  auto reference = Instantiate(kW, kH);
  ASSERT_TRUE(reference->Valid());
  HostFramebuffer expected(kW, kH, GL_RGBA32F);
  HostFramebuffer fb(kW, kH, GL_RGBA32F);
  ffglhost::PluginLibrary& plugin = Plugin();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  auto afterCall = [](const char* what) {
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM)) << "the host's error is gone after " << what;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
  };
  fb.Bind();
  glViewport(0, 0, kW, kH);
  LeaveHostError();
  void* messy = plugin.InstantiateGL(kW, kH);
  afterCall("instantiate");
  ASSERT_NE(messy, nullptr);

  const std::pair<const char*, float> changes[] = {{"Motion_Mode", 1.f}, {"Render_Scale", 3.f}};
  for (int frame = 0; frame < 9; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    if (frame % 3 == 0 && frame > 0) {
      const auto& [name, value] = changes[frame / 3 - 1];
      reference->Set(name, value);
      LeaveHostError();
      EXPECT_TRUE(plugin.SetParameter(messy, Param(name), value).ok());
      afterCall("set parameter");
    }
    const auto input = lumentest::MakeTexture(MovingPerformer(frame));
    ASSERT_TRUE(reference->Frame(input.get(), expected).ok());

    fb.Bind();
    glViewport(0, 0, kW, kH);
    LeaveHostError();
    EXPECT_TRUE(plugin.SetTime(messy, double(frame) / 60.0).ok());
    afterCall("set time");
    LeaveHostError();
    const ffglhost::Result r = ffglhost::ProcessFrame(plugin, messy, input.get(), fb.Fbo());
    afterCall("process");
    ASSERT_TRUE(r.ok()) << "the frame failed";
    EXPECT_EQ(lumentest::MaxAbsDiff(lumentest::ReadImage(fb), lumentest::ReadImage(expected)), 0.f);
  }
  LeaveHostError();
  EXPECT_TRUE(plugin.DeinstantiateGL(messy).ok());
  afterCall("de-instantiate");
}
