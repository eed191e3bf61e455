// The main pass drawn in parts: the rows below the effect's band by a
// program that leaves out what cannot show there, the rest by the frame's
// program; and in each, the pixels beyond the reach of the body's moving
// region by a twin without the inertia taps. Every pixel must come out as
// the frame's program alone draws it, on every route and whatever the
// area's size and place.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ffgl/Plugin.h"
#include "fxbase/FXBase.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

FXBase* Fx(const lumentest::Instance& instance) {
  return dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance.Handle()));
}

class RenderMainPass : public lumentest::RenderTest {
 protected:
  void SetUp() override { SetUpWithLibrary(lumentest::InProcessPlugin()); }
};

TEST_F(RenderMainPass, BandSplitChangesNoPixel) {
  // A performer that moves fast, so the inertia shifts the picture (up to
  // 0.02 x Inertia of its height) and the split has to allow for it. The
  // areas are odd-sized, placed off the framebuffer's origin, tall, or
  // inside the pipeline's own targets (reduced render scale, debris).
  struct Case {
    const char* name;
    int fbW, fbH;            // host framebuffer
    int x, y, w, h;          // frame viewport inside it
    std::vector<std::pair<const char*, float>> params;
    bool split;              // the below-band program draws some rows
    bool regions;            // the moving region's twins draw some pixels
  };
  const Case cases[] = {
      {"default", 160, 90, 0, 0, 160, 90, {}, true, true},
      {"odd area off the origin, both sides, inertia 2",
       203, 131, 5, 7, 187, 117, {{"Direction", 2.f}, {"Inertia", 2.f}, {"Height", 0.8f}}, true, true},
      {"tall and narrow", 37, 211, 0, 0, 37, 211, {{"Height", 1.f}}, true, true},
      {"inertia off, band high", 160, 90, 0, 0, 160, 90, {{"Inertia", 0.f}, {"Height", 1.f}}, true, false},
      {"render scale 50 %", 160, 90, 0, 0, 160, 90, {{"Render_Scale", 3.f}, {"Height", 0.7f}}, true, true},
      {"debris route", 160, 90, 0, 0, 160, 90, {{"Material", 9.f}, {"Debris", 0.8f}}, true, true},
      {"band below the picture", 160, 90, 0, 0, 160, 90, {{"Height", 0.f}}, false, true},
      {"a look on: the full program, no split", 160, 90, 0, 0, 160, 90, {{"Studio_3D", 0.5f}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ffglhost::HostTexture>> pictures;
    for (int i = 0; i < 6; ++i) {
      const int x0 = c.w / 4 + c.w * i / 12, x1 = x0 + c.w / 4;
      pictures.push_back(
          lumentest::MakeTexture(lumentest::PerformerBlock(c.w, c.h, x0, 0, x1, c.h * 3 / 4)));
    }
    auto split = Instantiate(c.w, c.h, c.x, c.y);
    auto whole = Instantiate(c.w, c.h, c.x, c.y);
    ASSERT_TRUE(split->Valid() && whole->Valid());
    Fx(*whole)->DrawInOnePiece(true);
    for (const auto& [name, value] : c.params) {
      split->Set(name, value);
      whole->Set(name, value);
    }
    HostFramebuffer a(c.fbW, c.fbH, GL_RGBA32F), b(c.fbW, c.fbH, GL_RGBA32F);
    a.Clear(0.25f, 0.5f, 0.75f, 1.f);
    b.Clear(0.25f, 0.5f, 0.75f, 1.f);
    int splitFrames = 0, regionFrames = 0;
    for (const auto& picture : pictures) {
      split->FrameIn(picture.get(), a, c.x, c.y, c.w, c.h);
      whole->FrameIn(picture.get(), b, c.x, c.y, c.w, c.h);
      EXPECT_EQ(Fx(*whole)->BelowBandRows(), 0);
      EXPECT_FALSE(Fx(*whole)->DrewInRegions());
      splitFrames += Fx(*split)->BelowBandRows() > 0;
      regionFrames += Fx(*split)->DrewInRegions();
      // Whole framebuffers: the pixels outside the viewport must stay as
      // the host left them in both.
      EXPECT_EQ(lumentest::MaxAbsDiff(lumentest::ReadImage(a), lumentest::ReadImage(b)), 0.f);
    }
    EXPECT_EQ(splitFrames > 0, c.split);
    EXPECT_EQ(regionFrames > 0, c.regions);
  }
}

}  // namespace
