// The plugin's life in a host's GL context: initialise, instantiate, process,
// parameters, de-instantiate, de-initialise, with the context state checked
// after every call that touches GL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/FfglHost.h"
#include "support/HostTestSupport.h"

using namespace ffglhost;
using lumentest::ScopedStateCheck;

namespace {

constexpr int kW = 160;
constexpr int kH = 90;

// A keyed performer: an opaque ellipse in the middle of a transparent frame,
// colour premultiplied (here simply opaque where alpha is 255).
std::vector<uint8_t> PerformerPicture(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = (x + 0.5f - w * 0.5f) / (w * 0.18f);
      const float dy = (y + 0.5f - h * 0.45f) / (h * 0.4f);
      if (dx * dx + dy * dy > 1.f) continue;
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = 200;
      p[1] = uint8_t(80 + x % 100);
      p[2] = uint8_t(60 + y);
      p[3] = 255;
    }
  }
  return px;
}

bool AnyNonZero(const std::vector<uint8_t>& px) {
  for (uint8_t v : px) {
    if (v != 0) return true;
  }
  return false;
}

class Lifecycle : public lumentest::GLTest {
 protected:
  void SetUp() override {
    lumentest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    plugin_ = PluginLibrary::Load(LUMEN_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin_) << error;
    host_ = std::make_unique<HostFramebuffer>(kW, kH);
    const std::vector<uint8_t> picture = PerformerPicture(kW, kH);
    input_ = std::make_unique<HostTexture>(kW, kH, picture.data());
    host_->Bind();
  }
  void TearDown() override {
    input_.reset();
    host_.reset();
    plugin_.reset();
    lumentest::GLTest::TearDown();
  }

  void* Instantiate() {
    ScopedStateCheck check("instantiate");
    return plugin_->InstantiateGL(kW, kH);
  }
  void Deinstantiate(void* instance) {
    ScopedStateCheck check("de-instantiate");
    EXPECT_TRUE(plugin_->DeinstantiateGL(instance));
  }
  Result Process(void* instance) {
    host_->Bind();
    ScopedStateCheck check("process");
    return ProcessFrame(*plugin_, instance, input_.get(), host_->Fbo());
  }

  std::unique_ptr<PluginLibrary> plugin_;
  std::unique_ptr<HostFramebuffer> host_;
  std::unique_ptr<HostTexture> input_;
};

}  // namespace

TEST_F(Lifecycle, FullCycleDrawsAndLeavesNothingBehind) {
  GLErrorWatch watch;
  const GLObjectCounts before = CountLiveGLObjects();
  ASSERT_TRUE(plugin_->Initialise());

  StdoutCapture log;
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_TRUE(plugin_->SetTime(instance, frame / 30.0));
    EXPECT_TRUE(Process(instance));
  }
  const std::string text = log.Stop();
  EXPECT_EQ(text.find("Shader error"), std::string::npos) << text;
  EXPECT_TRUE(AnyNonZero(host_->ReadRgba8())) << "the effect drew nothing";

  Deinstantiate(instance);
  EXPECT_TRUE(plugin_->Deinitialise());
  const GLObjectCounts after = CountLiveGLObjects();
  EXPECT_EQ(after, before) << "left behind: " << (after - before).ToString();
  EXPECT_TRUE(lumentest::NoGLErrors(watch, "the whole cycle"));
}

// A process call without a usable picture answers failure and draws nothing:
// the host's framebuffer keeps the marker colour it was cleared to. The
// instance keeps working afterwards.
TEST_F(Lifecycle, ProcessWithoutInputFailsAndLeavesFramebufferAlone) {
  GLErrorWatch watch;
  ASSERT_TRUE(plugin_->Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(Process(instance)) << "a frame with input first, so targets exist";

  ff::TextureRecord good = input_->Record();
  ff::TextureRecord noHandle = good;
  noHandle.Handle = 0;
  ff::TextureRecord* goodArray[1] = {&good};
  ff::TextureRecord* nullEntry[1] = {nullptr};
  ff::TextureRecord* noHandleArray[1] = {&noHandle};
  const GLuint fbo = host_->Fbo();
  struct Case {
    const char* name;
    ff::ProcessRecord record;
    bool nullRecord;
  };
  const Case cases[] = {
      {"zero inputs, null array", {0, nullptr, fbo}, false},
      {"zero inputs, array given", {0, goodArray, fbo}, false},
      {"one input, null array", {1, nullptr, fbo}, false},
      {"null texture pointer", {1, nullEntry, fbo}, false},
      {"texture handle 0", {1, noHandleArray, fbo}, false},
      {"no process record", {}, true},
  };

  host_->Clear(0.25f, 0.5f, 0.75f, 1.0f);
  const std::vector<uint8_t> marker = host_->ReadRgba8();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->Bind();
    {
      ScopedStateCheck check(std::string("process with ") + c.name);
      const Result r = plugin_->ProcessOpenGL(instance, c.nullRecord ? nullptr : &c.record);
      EXPECT_TRUE(r.failed()) << "answer " << r.code;
    }
    EXPECT_TRUE(host_->ReadRgba8() == marker) << "the host's framebuffer was drawn into";
  }

  EXPECT_TRUE(Process(instance)) << "the instance still processes";
  Deinstantiate(instance);
  EXPECT_TRUE(plugin_->Deinitialise());
  EXPECT_TRUE(lumentest::NoGLErrors(watch));
}

// Hosts push only values that differ from the defaults they read, so a new
// instance has to start at the defaults, whatever other instances were set to.
TEST_F(Lifecycle, NewInstanceStartsAtDefaults) {
  ASSERT_TRUE(plugin_->Initialise());
  const uint32_t count = plugin_->NumParameters();
  ASSERT_EQ(count, 29u);

  void* first = Instantiate();
  ASSERT_NE(first, nullptr);
  std::vector<float> moved(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<Range> range = plugin_->GetRange(i);
    const std::optional<float> def = plugin_->ParameterDefault(i);
    ASSERT_TRUE(range && def);
    moved[i] = *def == range->max ? range->min : range->max;  // a value away from the default
    EXPECT_TRUE(plugin_->SetParameter(first, i, moved[i])) << "parameter " << i;
  }

  void* second = Instantiate();
  ASSERT_NE(second, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + plugin_->ParameterName(i).value_or("?"));
    EXPECT_EQ(plugin_->GetParameter(second, i), plugin_->ParameterDefault(i));
    EXPECT_EQ(plugin_->GetParameter(first, i), moved[i]) << "setting one instance changed another";
  }
  Deinstantiate(first);
  Deinstantiate(second);
  EXPECT_TRUE(plugin_->Deinitialise());
}

// Every value a host can send through the normal channels reads back as sent:
// ranged parameters across their range, options by each element value (also
// through the parameter display text, which shows the label).
TEST_F(Lifecycle, SetAndGetRoundTrip) {
  ASSERT_TRUE(plugin_->Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);

  const uint32_t count = plugin_->NumParameters();
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + plugin_->ParameterName(i).value_or("?"));
    if (plugin_->ParameterType(i) == ff::kTypeOption) {
      const uint32_t elements = plugin_->NumParameterElements(i);
      for (uint32_t e = elements; e-- > 0;) {  // last first, so a stuck 0 shows
        const std::optional<float> value = plugin_->ParameterElementValue(i, e);
        ASSERT_TRUE(value);
        EXPECT_TRUE(plugin_->SetParameter(instance, i, *value));
        EXPECT_EQ(plugin_->GetParameter(instance, i), float(e));
        EXPECT_EQ(plugin_->ParameterDisplay(instance, i), plugin_->ParameterElementName(i, e));
      }
    } else {
      const std::optional<Range> range = plugin_->GetRange(i);
      ASSERT_TRUE(range);
      for (float t : {0.f, 0.25f, 0.5f, 1.f}) {
        const float value = range->min + t * (range->max - range->min);
        EXPECT_TRUE(plugin_->SetParameter(instance, i, value));
        EXPECT_EQ(plugin_->GetParameter(instance, i), value) << "set " << value;
        const std::optional<std::string> display = plugin_->ParameterDisplay(instance, i);
        ASSERT_TRUE(display);
        EXPECT_FALSE(display->empty());
      }
    }
  }

  // The named cases a host meets most: Direction "Both" is 2, Strands and
  // Reach keep their own units.
  struct Named {
    uint32_t index;
    float value;
  };
  for (const Named& n :
       {Named{0, 2.f}, Named{0, 1.f}, Named{3, 150.f}, Named{4, 0.1f}, Named{24, 1.5f},
        Named{17, 0.5f}, Named{22, 8.f}, Named{25, 0.f}, Named{28, 3.f}}) {
    EXPECT_TRUE(plugin_->SetParameter(instance, n.index, n.value));
    EXPECT_EQ(plugin_->GetParameter(instance, n.index), n.value) << "parameter " << n.index;
  }
  EXPECT_EQ(plugin_->InputStatus(instance, 0), 1u) << "the one input is in use";

  // The instance renders with values away from the defaults.
  EXPECT_TRUE(Process(instance));
  Deinstantiate(instance);
  EXPECT_TRUE(plugin_->Deinitialise());
}
