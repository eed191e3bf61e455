// The main pass drawn in tiles, each by the program that leaves out the most
// of what cannot show there: below the effect's band what only shows above
// it, beyond the reach of the body's moving region the inertia taps, where
// the sideways trace cannot meet the body on a kept side the trace and the
// streams. Every pixel must come out as the frame's program alone draws it,
// on every route and whatever the area's size and place.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ffgl/Plugin.h"
#include "fxbase/FXBase.h"
#include "fxbase/ShaderAssembly.h"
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
    int fbW, fbH;    // host framebuffer
    int x, y, w, h;  // frame viewport inside it
    std::vector<std::pair<const char*, float>> params;
    bool tiles;     // drawn in tiles at all
    bool below;     // some tiles lie below the band
    bool still;     // some tiles lie beyond the moving region
    bool noStream;  // some tiles above the band have no stream
  };
  const Case cases[] = {
      {"default", 160, 90, 0, 0, 160, 90, {}, true, true, true, true},
      {"odd area off the origin, both sides, inertia 2",
       203,
       131,
       5,
       7,
       187,
       117,
       {{"Direction", 2.f}, {"Inertia", 2.f}, {"Height", 0.8f}},
       true,
       true,
       true,
       true},
      {"tall and narrow", 37, 211, 0, 0, 37, 211, {{"Height", 1.f}}, true, true, true, true},
      {"inertia off, band high: nothing moves",
       160,
       90,
       0,
       0,
       160,
       90,
       {{"Inertia", 0.f}, {"Height", 1.f}},
       true,
       true,
       true,
       true},
      {"render scale 50 %",
       160,
       90,
       0,
       0,
       160,
       90,
       {{"Render_Scale", 3.f}, {"Height", 0.7f}},
       true,
       true,
       true,
       true},
      {"debris route",
       160,
       90,
       0,
       0,
       160,
       90,
       {{"Material", 9.f}, {"Debris", 0.8f}},
       true,
       true,
       true,
       true},
      {"band below the picture",
       160,
       90,
       0,
       0,
       160,
       90,
       {{"Height", 0.f}},
       true,
       false,
       true,
       true},
      {"a look on: the full program, in one piece",
       160,
       90,
       0,
       0,
       160,
       90,
       {{"Studio_3D", 0.5f}},
       false,
       false,
       false,
       false},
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
    int tileFrames = 0, belowTiles = 0, stillTiles = 0, noStreamTiles = 0;
    for (const auto& picture : pictures) {
      split->FrameIn(picture.get(), a, c.x, c.y, c.w, c.h);
      whole->FrameIn(picture.get(), b, c.x, c.y, c.w, c.h);
      EXPECT_EQ(Fx(*whole)->BelowBandRows(), 0);
      EXPECT_FALSE(Fx(*whole)->DrewInTiles());
      if (Fx(*split)->DrewInTiles()) {
        ++tileFrames;
        int counts[8];
        Fx(*split)->CountTileClasses(counts);
        for (int k = 0; k < 8; ++k) {
          belowTiles += (k & fxbase::kTileBelow) ? counts[k] : 0;
          stillTiles += (k & fxbase::kTileMoving) ? 0 : counts[k];
          noStreamTiles += (k & (fxbase::kTileBelow | fxbase::kTileStream)) ? 0 : counts[k];
        }
      }
      // Whole framebuffers: the pixels outside the viewport must stay as
      // the host left them in both.
      EXPECT_EQ(lumentest::MaxAbsDiff(lumentest::ReadImage(a), lumentest::ReadImage(b)), 0.f);
    }
    EXPECT_EQ(tileFrames > 0, c.tiles);
    EXPECT_EQ(belowTiles > 0, c.below);
    EXPECT_EQ(stillTiles > 0, c.still);
    EXPECT_EQ(noStreamTiles > 0, c.noStream);
  }
}

}  // namespace
