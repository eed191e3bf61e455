// What the plugin makes in GL frame after frame, counted by hooks on the GL
// entry points around every host call (the plugin's code linked in): a host
// that draws one instance into its output and a small preview in turns
// makes it allocate nothing per frame, and once an instance has warmed up,
// switching any setting creates no program and no texture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CountedPlugin.h"
#include "GLCallCounter.h"
#include "LiveSwitches.h"
#include "support/HostTestSupport.h"
#include "support/render_fixture.h"

namespace {

using ffglhost::HostFramebuffer;
using Params = std::vector<std::pair<const char*, float>>;

constexpr int kW = 192, kH = 108;

class FrameObjects : public lumentest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    plugin_ = std::make_unique<ffglhost::PluginLibrary>(&lumenbench::CountedPlugMain);
    ASSERT_TRUE(plugin_->Initialise().ok());
  }
  void TearDown() override {
    Release();
    if (plugin_) plugin_->Deinitialise();
    GLTest::TearDown();
  }

  bool Instantiate(const HostFramebuffer& output) {
    output.Bind();
    instance_ = plugin_->InstantiateGL(uint32_t(output.Width()), uint32_t(output.Height()));
    frame_ = 0;
    return instance_ != nullptr;
  }
  void Release() {
    if (instance_) plugin_->DeinstantiateGL(instance_);
    instance_ = nullptr;
  }
  void Set(const Params& params) {
    for (const auto& [name, value] : params) {
      bool found = false;
      for (uint32_t i = 0; i < plugin_->NumParameters() && !found; ++i) {
        if (plugin_->ParameterName(i).value_or("") == name) {
          EXPECT_TRUE(plugin_->SetParameter(instance_, i, value).ok()) << name;
          found = true;
        }
      }
      EXPECT_TRUE(found) << "no parameter " << name;
    }
  }
  // One frame of a performer moving sideways into `target`; what the
  // plugin made and called in it.
  lumenbench::PluginCounts Frame(const HostFramebuffer& target) {
    const int x = 60 + (frame_ * 3) % 40;
    const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(kW, kH, x, 0, x + 50, 80));
    lumenbench::InstallGLHooks();
    plugin_->SetTime(instance_, frame_ / 30.0);
    lumenbench::TakeCounts();
    EXPECT_TRUE(ffglhost::ProcessFrame(*plugin_, instance_, input.get(), target).ok());
    ++frame_;
    return lumenbench::TakeCounts();
  }

  std::unique_ptr<ffglhost::PluginLibrary> plugin_;
  void* instance_ = nullptr;
  int frame_ = 0;
};

// An output and a preview of another size in turns: once both sizes were
// drawn, every target either needs is kept, on each route of the frame.
TEST_F(FrameObjects, TwoViewsInTurnsMakeNothingPerFrame) {
  struct Case {
    const char* name;
    Params params;
  };
  const Case cases[] = {
      {"straight into the output", {}},
      {"debris", {{"Material", 9.f}, {"Debris", 0.8f}}},
      {"debris of another shape", {{"Material", 7.f}, {"Debris", 0.8f}}},
  };
  HostFramebuffer output(kW, kH), preview(64, 36);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Instantiate(output));
    Set(c.params);
    for (int f = 0; f < 4; ++f) Frame(f % 2 ? preview : output);
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const lumenbench::PluginCounts made = Frame(f % 2 ? preview : output);
      EXPECT_EQ(made.texturesMade, 0u);
      EXPECT_EQ(made.framebuffersMade, 0u);
      EXPECT_EQ(made.programsMade, 0u);
    }
    Release();
  }
}

// Once a new instance has drawn its warm-up, every program and target any
// setting needs is there: the performer's switch makes none. Disabled until
// the warm-up after instantiation exists.
TEST_F(FrameObjects, DISABLED_SwitchingAfterTheWarmUpMakesNothing) {
  constexpr int kWarmUpFrames = 120;
  HostFramebuffer output(kW, kH);
  ASSERT_TRUE(Instantiate(output));
  for (int f = 0; f < kWarmUpFrames; ++f) Frame(output);
  for (const lumenbench::LiveSwitch& s : lumenbench::LiveSwitches()) {
    SCOPED_TRACE(s.label);
    Set(s.set);
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f) + " after the switch");
      const lumenbench::PluginCounts made = Frame(output);
      EXPECT_EQ(made.programsMade, 0u);
      EXPECT_EQ(made.texturesMade, 0u);
    }
  }
}

}  // namespace
