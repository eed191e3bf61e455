// Where and at what size the frame is drawn: the render-scale routes, the
// host's viewport origin, and a frame without an input picture.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using ffglhost::Result;
using lumentest::Image;

namespace {

constexpr float kByte = 1.f / 255.f;

// Render_Scale option indices.
constexpr float kAuto = 0, kFull = 1, k75 = 2, k50 = 3;

// What a host leaves in its framebuffer; the effect never draws this.
constexpr float kMark[4] = {0.25f, 0.5f, 0.75f, 1.f};

// The performer on even pixel bounds with one flat colour, so that a copy
// at half size (2 x 2 means) is exact.
Image EvenPerformer(int w, int h) {
  Image image(w, h);
  image.Fill(w * 2 / 5 / 2 * 2, 0, w * 3 / 5 / 2 * 2, h * 5 / 6 / 2 * 2, 0.8f, 0.5f, 0.3f, 1.f);
  return image;
}

// Counts the pixels of `image` outside the rectangle that are not the mark.
int MarkedOutsideChanged(const Image& image, int x, int y, int w, int h) {
  int changed = 0;
  for (int j = 0; j < image.height; ++j)
    for (int i = 0; i < image.width; ++i) {
      if (i >= x && i < x + w && j >= y && j < y + h) continue;
      const float* p = image.At(i, j);
      for (int c = 0; c < 4; ++c)
        if (std::fabs(p[c] - kMark[c]) > 0.6f * kByte) {
          ++changed;
          break;
        }
    }
  return changed;
}

class RenderRoutes : public lumentest::RenderTest {};

// ------------------------------------------------------------------ render scale

TEST_F(RenderRoutes, ReducedScaleIsTheSmallRenderStretchedOverTheViewport) {
  // "50%" renders the effect at the render size (each side at least 16) and
  // stretches it bilinearly over the frame viewport. The same picture comes
  // from an instance whose output simply is that small ("Full"), given the
  // same input at that size: stretched on the CPU, the two must agree.
  struct Case {
    const char* name;
    int w, h;    // output
    int rw, rh;  // render size
    bool flat;   // a uniform input (any copy size is exact), else the performer
  };
  const Case cases[] = {
      {"half of 320 x 180", 320, 180, 160, 90, false},
      {"40 x 20: the height stays at 16", 40, 20, 20, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image big = c.flat ? Image(c.w, c.h, 0.48f, 0.32f, 0.24f, 0.8f) : EvenPerformer(c.w, c.h);
    const Image small =
        c.flat ? Image(c.rw, c.rh, 0.48f, 0.32f, 0.24f, 0.8f) : lumentest::BoxDown(big, 2);
    const auto bigInput = lumentest::MakeTexture(big);
    const auto smallInput = lumentest::MakeTexture(small);

    auto scaled = Instantiate(c.w, c.h);
    auto direct = Instantiate(c.rw, c.rh);
    ASSERT_TRUE(scaled->Valid() && direct->Valid());
    scaled->Set("Render_Scale", k50);
    direct->Set("Render_Scale", kFull);
    HostFramebuffer fbScaled(c.w, c.h), fbDirect(c.rw, c.rh);
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(scaled->Frame(bigInput.get(), fbScaled).ok());
      ASSERT_TRUE(direct->Frame(smallInput.get(), fbDirect).ok());
    }
    const Image expected = lumentest::Stretch(lumentest::ReadImage(fbDirect), c.w, c.h);
    const Image out = lumentest::ReadImage(fbScaled);
    // Both sides filter 8-bit values: a step of rounding apart at most.
    EXPECT_LE(lumentest::MaxAbsDiff(out, expected), 2 * kByte);
  }
}

TEST_F(RenderRoutes, EveryScaleDrawsTheSamePictureAtLowResolution) {
  // Seen through a 20 x 20 box filter, "75%" and "50%" are the full-size
  // picture; "Auto" at a small size is exactly "Full". (Wide strands, so
  // that a strand is a dozen pixels across even at half size.)
  constexpr int w = 320, h = 180;
  const auto input = lumentest::MakeTexture(EvenPerformer(w, h));
  auto render = [&](float scale, float strands, float direction) {
    auto instance = Instantiate(w, h);
    instance->Set("Render_Scale", scale);
    instance->Set("Strands", strands);
    instance->Set("Direction", direction);
    HostFramebuffer fb(w, h);
    instance->Frames(3, input.get(), fb);
    return lumentest::ReadImage(fb);
  };
  const Image full = render(kFull, 20, 2);
  EXPECT_EQ(lumentest::MaxAbsDiff(render(kAuto, 20, 2), full), 0.f)
      << "Auto at 320 x 180 is not Full";
  const Image lowFull = lumentest::BoxDown(full, 20);
  const float other = lumentest::MeanAbsDiff(lumentest::BoxDown(render(kFull, 20, 1), 20), lowFull);
  for (const float scale : {k75, k50}) {
    SCOPED_TRACE("Render_Scale " + std::to_string(int(scale)));
    const float d = lumentest::MeanAbsDiff(lumentest::BoxDown(render(scale, 20, 2), 20), lowFull);
    // (About 0.008 here, against 0.036 between Direction "Both" and "Left".)
    EXPECT_LT(d, 0.02f);
    EXPECT_LT(d, 0.5f * other);
  }
}

// ------------------------------------------------------------------ viewport origin

TEST_F(RenderRoutes, ViewportOriginIsHonoured) {
  // The host draws into the region (20, 10, 160, 90) of a larger
  // framebuffer. Inside it the picture is the one an instance draws into a
  // framebuffer of exactly that size; outside nothing changes.
  constexpr int x = 20, y = 10, w = 160, h = 90;
  const auto input = lumentest::MakeTexture(EvenPerformer(w, h));
  for (const float scale : {kFull, k50}) {
    SCOPED_TRACE("Render_Scale " + std::to_string(int(scale)));
    auto offset = Instantiate(w, h, x, y);
    auto plain = Instantiate(w, h);
    ASSERT_TRUE(offset->Valid() && plain->Valid());
    offset->Set("Render_Scale", scale);
    plain->Set("Render_Scale", scale);
    HostFramebuffer big(200, 120), exact(w, h);
    big.Clear(kMark[0], kMark[1], kMark[2], kMark[3]);
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(offset->FrameIn(input.get(), big, x, y, w, h).ok());
      ASSERT_TRUE(plain->Frame(input.get(), exact).ok());
    }
    const Image all = lumentest::ReadImage(big);
    EXPECT_EQ(MarkedOutsideChanged(all, x, y, w, h), 0) << "pixels outside the viewport changed";
    // The scaled route draws at the origin of its own target, so the two are
    // identical; the direct route rasterises at other window positions, where
    // interpolated coordinates may round differently in their last bits.
    const float tolerance = scale == k50 ? 0.f : 1.5f * kByte;
    EXPECT_LE(lumentest::MaxAbsDiff(lumentest::Crop(all, x, y, w, h), lumentest::ReadImage(exact)),
              tolerance)
        << "the picture inside the viewport differs from the one drawn at the origin";
  }
}

// ------------------------------------------------------------------ no input

TEST_F(RenderRoutes, FrameWithoutInputFailsAndChangesNothing) {
  constexpr int w = 160, h = 90;
  const auto input = lumentest::MakeTexture(EvenPerformer(w, h));
  HostFramebuffer fb(w, h);
  auto instance = Instantiate(w, h);
  auto control = Instantiate(w, h);  // the same frames without the bad ones
  ASSERT_TRUE(instance->Valid() && control->Valid());
  HostFramebuffer fbControl(w, h);

  ffglhost::ff::TextureRecord noHandle = input->Record();
  noHandle.Handle = 0;
  ffglhost::ff::TextureRecord* nullEntry[1] = {nullptr};
  ffglhost::ff::TextureRecord* noHandleEntry[1] = {&noHandle};
  struct Case {
    const char* name;
    ffglhost::ff::ProcessRecord record;
  };
  const Case cases[] = {
      {"no inputs", {0, nullptr, fb.Fbo()}},
      {"one input, no list", {1, nullptr, fb.Fbo()}},
      {"one input, null entry", {1, nullEntry, fb.Fbo()}},
      {"one input, texture 0", {1, noHandleEntry, fb.Fbo()}},
  };
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(instance->Frame(input.get(), fb).ok());
    ASSERT_TRUE(control->Frame(input.get(), fbControl).ok());
    fb.Clear(kMark[0], kMark[1], kMark[2], kMark[3]);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Result r = instance->Process(&c.record, fb);
      EXPECT_TRUE(r.failed()) << "answer " << r.code;
      EXPECT_EQ(MarkedOutsideChanged(lumentest::ReadImage(fb), 0, 0, 0, 0), 0)
          << "drew without an input";
    }
    control->SkipFrames(int(std::size(cases)));
  }
  // The failed frames left no trace: the next frames match the control's.
  for (int f = 0; f < 2; ++f) {
    ASSERT_TRUE(instance->Frame(input.get(), fb).ok());
    ASSERT_TRUE(control->Frame(input.get(), fbControl).ok());
    EXPECT_EQ(lumentest::MaxAbsDiff(lumentest::ReadImage(fb), lumentest::ReadImage(fbControl)),
              0.f);
  }
}

}  // namespace
