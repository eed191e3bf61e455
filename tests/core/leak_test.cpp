// A full host cycle must return everything it took: run under
// AddressSanitizer (scripts/run-leak-check.sh) this catches heap leaks at
// exit; in every build it checks that no GL object is left behind.
#include <gtest/gtest.h>

#include <vector>

#include "support/HostTestSupport.h"
#include "support/core/InProcessPlugin.h"

namespace {

class LeakCheck : public lumentest::GLTest {};

TEST_F(LeakCheck, TwentyInstanceCyclesReturnEverything) {
  constexpr int kW = 64, kH = 36;
  ffglhost::HostFramebuffer target(kW, kH);
  std::vector<uint8_t> pixels(size_t(kW) * kH * 4, 0);
  for (int y = kH / 3; y < kH; ++y) {
    for (int x = kW / 3; x < 2 * kW / 3; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
      p[0] = 200, p[1] = 160, p[2] = 140, p[3] = 255;
    }
  }
  ffglhost::HostTexture input(kW, kH, pixels.data());
  const auto baseline = ffglhost::CountLiveGLObjects();

  auto plugin = lumentest::InProcessPlugin();
  ASSERT_TRUE(plugin->Initialise().ok());
  const uint32_t count = plugin->NumParameters();
  ASSERT_EQ(count, 29u);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_TRUE(plugin->ParameterName(i));
    EXPECT_TRUE(plugin->ParameterDisplayName(i));
    EXPECT_TRUE(plugin->ParameterDefault(i));
    EXPECT_TRUE(plugin->GetRange(i));
    for (uint32_t e = 0; e < plugin->NumParameterElements(i); ++e) {
      EXPECT_TRUE(plugin->ParameterElementName(i, e));
    }
  }

  for (int cycle = 0; cycle < 20; ++cycle) {
    target.Bind();
    void* instance = plugin->InstantiateGL(kW, kH);
    ASSERT_NE(instance, nullptr) << "cycle " << cycle;
    // Alternate the routes so the lazily made programs and targets (reveal,
    // blit, debris, pooled targets) are created and released too.
    plugin->SetParameter(instance, 28, cycle % 2 ? 3.f : 1.f);      // Render_Scale 50% / Full
    plugin->SetParameter(instance, 22, cycle % 5 < 2 ? 9.f : 0.f);  // Material Sparks / None
    plugin->SetParameter(instance, 14, cycle % 3 ? 1.f : 0.f);      // Motion_Mode
    plugin->SetParameter(instance, 18, cycle % 4 ? 0.5f : 0.f);     // Studio_3D
    for (int frame = 0; frame < 3; ++frame) {
      plugin->SetTime(instance, cycle + frame / 60.0);
      ASSERT_TRUE(ffglhost::ProcessFrame(*plugin, instance, &input, target).ok());
      EXPECT_TRUE(plugin->ParameterDisplay(instance, 0));
    }
    lumentest::ScopedStateCheck check("de-instantiate");
    ASSERT_TRUE(plugin->DeinstantiateGL(instance).ok());
  }
  EXPECT_TRUE(plugin->Deinitialise().ok());
  EXPECT_EQ(ffglhost::CountLiveGLObjects().ToString(), baseline.ToString());
}

}  // namespace
