// The sizes the frame derives from the output: render scale, render size,
// the large-output switch of the inertia pre-filter, and the field size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fxbase/RenderScale.h"

namespace {

using fxbase::Size;

TEST(RenderScale, OptionsAndAuto) {
  struct Case {
    bool haveParam;
    float option;
    int w, h;
    float scale;
    Size render;
  };
  const Case cases[] = {
      {true, 1, 7680, 4320, 1.0f, {7680, 4320}},  // Full at any size
      {true, 0, 1920, 1080, 1.0f, {1920, 1080}},  // Auto, small output
      {true, 0, 3840, 2160, 1.0f, {3840, 2160}},
      {true, 0, 4096, 2160, 1.0f, {4096, 2160}},  // a = 0.9682: not worth it
      {true, 0, 3840, 2560, 0.91855865f, {3527, 2352}},
      {true, 0, 5120, 2880, 0.75f, {3840, 2160}},
      {true, 0, 7680, 4320, 0.5f, {3840, 2160}},
      {true, 3, 20, 20, 0.5f, {16, 16}},  // never below 16
      {true, 2, 1920, 1080, 0.75f, {1440, 810}},
      {true, 7, 1920, 1080, 1.0f, {1920, 1080}},   // unknown option: Auto
      {false, 0, 7680, 4320, 0.5f, {3840, 2160}},  // missing parameter: Auto
      {true, 0, 0, 0, 1.0f, {16, 16}},             // empty viewport
  };
  for (const Case& c : cases) {
    const float s = fxbase::RenderScaleFor(c.haveParam, c.option, c.w, c.h);
    EXPECT_NEAR(s, c.scale, 1e-6) << c.w << "x" << c.h << " option " << c.option;
    const Size r = fxbase::RenderSizeFor(c.w, c.h, s);
    EXPECT_EQ(r.width, c.render.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.render.height) << c.w << "x" << c.h;
  }
}

TEST(RenderScale, NonFiniteOptionCountsAsAuto) {
  EXPECT_FLOAT_EQ(fxbase::RenderScaleFor(true, NAN, 1920, 1080), 1.0f);
  EXPECT_FLOAT_EQ(fxbase::RenderScaleFor(true, INFINITY, 7680, 4320), 0.5f);
}

TEST(RenderScale, InertiaPreFilterAboveFourMegapixels) {
  EXPECT_FALSE(fxbase::IsLargeOutput(true, {2000, 2000}));  // exactly 4,000,000
  EXPECT_TRUE(fxbase::IsLargeOutput(true, {2001, 2000}));
  EXPECT_TRUE(fxbase::IsLargeOutput(true, {2560, 1600}));
  EXPECT_FALSE(fxbase::IsLargeOutput(true, {2560, 1440}));
  EXPECT_FALSE(fxbase::IsLargeOutput(false, {7680, 4320}));  // effect handles inertia itself
}

TEST(FieldSize, FollowsThePluginViewportAspect) {
  struct Case {
    uint32_t w, h;
    int columns, rows;
  };
  const Case cases[] = {
      {1920, 1080, 480, 270},
      {1080, 1920, 480, 853},  // 9:16 portrait: the largest field
      {1000, 1778, 480, 853},  // still rounds to 853 rows
      {3000, 100, 480, 16},    // at least 16 rows
      {0, 0, 480, 480},        // zero sides count as 1
      // Taller outputs: the aspect kept, no more texels than 480 x 853.
      {1000, 1779, 479, 852},
      {256, 2048, 226, 1808},
      {8, 256, 113, 3616},
      {8, 64, 226, 1808},
      {1, 4000000000u, 1, fxbase::kMaxFieldHeight},  // absurd aspect stays bounded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Size s = fxbase::FieldSizeFor(c.w, c.h);
    EXPECT_EQ(s.width, c.columns);
    EXPECT_EQ(s.height, c.rows);
    EXPECT_LE(double(s.width) * s.height, 480.0 * 853.0);
  }
}

}  // namespace
