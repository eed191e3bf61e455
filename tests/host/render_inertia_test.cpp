// The effect rides the body with inertia: a sideways move shifts the picture
// against the motion, overshoots when the body stops and rings down to rest,
// never further than 0.02 x Inertia of the picture; a body at rest is not
// shifted at all.
//
// The shift is read per pixel. The body is an opaque block whose red
// channel rises linearly across it, and with Mix 0 the effect shows the
// input at its displaced position, so an output pixel's red value tells
// where in the block it was sampled from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

// A wide strip keeps the 480-texel field small (480 x 144) and the frames
// cheap; the block spans the full height, so it has only vertical edges and
// the displacement is horizontal.
constexpr int kW = 160;
constexpr int kH = 48;
constexpr int kBlock = 32;
// The red ramp is stored in 8 bits: positions read back from it are good to
// about 0.5 / 255 of the block width (0.06 px), plus filtering precision.
constexpr float kReadError = 0.1f;

Image RampBlock(int x0) {
  Image image(kW, kH);
  for (int x = x0; x < x0 + kBlock; ++x)
    image.Fill(x, 0, x + 1, kH, (float(x - x0) + 0.5f) / kBlock, 0.5f, 0.5f, 1.f);
  return image;
}

struct Shift {
  float mean = 0.f;  // over the pixels that show the block's interior
  float min = 0.f;
  float max = 0.f;
  int pixels = 0;
};

// How far (in pixels, + to the right) the output shows the block moved.
Shift MeasureShift(const Image& out, int x0) {
  Shift s;
  double sum = 0.0;
  s.min = 1e9f;
  s.max = -1e9f;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const float* p = out.At(x, y);
      // Only fully covered pixels whose source lies well inside the ramp.
      if (p[3] < 0.999f || p[0] < 1.f / kBlock || p[0] > 1.f - 1.f / kBlock) continue;
      const float source = float(x0) + p[0] * kBlock;  // continuous x sampled
      const float shift = (float(x) + 0.5f) - source;
      sum += shift;
      s.min = std::min(s.min, shift);
      s.max = std::max(s.max, shift);
      ++s.pixels;
    }
  s.mean = s.pixels ? float(sum / s.pixels) : 0.f;
  return s;
}

// 6 frames at rest, 12 frames moving `speed` px a frame, then at rest.
constexpr int kRestFrames = 6;
constexpr int kMoveFrames = 12;
int BlockX(int frame, int speed) {
  return kW / 3 + speed * std::clamp(frame - kRestFrames, 0, kMoveFrames);
}

class RenderInertia : public lumentest::RenderTest {};

TEST_F(RenderInertia, SuddenMoveLagsOvershootsAndSettlesWithinTheLimit) {
  struct Case {
    float inertia;
    int speed;          // px a frame; the sign is the direction
    bool reachesLimit;  // the drive is strong enough to hit the 0.02 limit
  };
  const Case cases[] = {{1.f, 2, false}, {2.f, -2, true}, {0.f, 2, false}};
  for (const Case& c : cases) {
    // The spring rings down within about a second after the stop; without
    // inertia there is nothing to wait for.
    const int frames = c.inertia > 0.f ? 100 : 40;
    SCOPED_TRACE("Inertia " + std::to_string(c.inertia) + ", speed " + std::to_string(c.speed));
    const float limit = 0.02f * c.inertia * kW;
    const float dir = c.speed > 0 ? 1.f : -1.f;
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Mix", 0);
    instance->Set("Inertia", c.inertia);
    HostFramebuffer fb(kW, kH, GL_RGBA32F);

    std::vector<Shift> shifts;
    for (int f = 0; f < frames; ++f) {
      const int x0 = BlockX(f, c.speed);
      const auto input = lumentest::MakeTexture(RampBlock(x0));
      ASSERT_TRUE(instance->Frame(input.get(), fb).ok()) << "frame " << f;
      shifts.push_back(MeasureShift(lumentest::ReadImage(fb), x0));
      ASSERT_GT(shifts.back().pixels, kH * kBlock / 2)
          << "frame " << f << ": the block is not in the picture";
    }

    float largest = 0.f, against = 0.f, overshoot = 0.f;
    for (int f = 0; f < frames; ++f) {
      const Shift& s = shifts[f];
      largest = std::max({largest, std::fabs(s.min), std::fabs(s.max)});
      EXPECT_LE(std::max(std::fabs(s.min), std::fabs(s.max)), limit + kReadError)
          << "frame " << f << " shifts beyond 0.02 x Inertia of the picture";
      if (f < kRestFrames) {
        EXPECT_LE(std::max(std::fabs(s.min), std::fabs(s.max)), kReadError)
            << "frame " << f << ": shifted at rest";
      }
      if (f < kRestFrames + kMoveFrames + 3) against = std::min(against, s.mean * dir);
      if (f >= kRestFrames + kMoveFrames) overshoot = std::max(overshoot, s.mean * dir);
    }
    // Back at rest (the spring rings down over about a second): no shift at
    // all, since a body at rest shows no micro-jitter.
    for (int f = frames - 10; f < frames; ++f) {
      EXPECT_LE(std::max(std::fabs(shifts[f].min), std::fabs(shifts[f].max)), kReadError)
          << "frame " << f << ": still shifted long after the body stopped";
    }
    if (c.inertia == 0.f) {
      EXPECT_LE(largest, kReadError) << "Inertia 0 still shifts the picture";
      continue;
    }
    EXPECT_LE(against, -0.1f * limit) << "the picture does not lag behind the moving body";
    EXPECT_GE(overshoot, 0.05f * limit) << "the picture does not overshoot when the body stops";
    if (c.reachesLimit) {
      EXPECT_GE(largest, 0.95f * limit) << "the strong move never reached the limit";
    }
  }
}

TEST_F(RenderInertia, BodyAtRestAfterAMoveIsDrawnAsWithoutInertia) {
  // The whole effect (streams, stars, rim...) from two instances with the
  // same time stamps, Inertia 1 and Inertia 0: different while the body
  // moves, identical once it has come to rest.
  auto riding = Instantiate(kW, kH);
  auto fixed = Instantiate(kW, kH);
  ASSERT_TRUE(riding->Valid() && fixed->Valid());
  riding->Set("Inertia", 1);
  fixed->Set("Inertia", 0);
  HostFramebuffer fbRiding(kW, kH), fbFixed(kW, kH);
  float differenceWhileMoving = 0.f;
  constexpr int kFrames = 100;
  for (int f = 0; f < kFrames; ++f) {
    const int x0 = BlockX(f, 2);
    const auto input =
        lumentest::MakeTexture(lumentest::PerformerBlock(kW, kH, x0, 0, x0 + kBlock, kH * 3 / 4));
    ASSERT_TRUE(riding->Frame(input.get(), fbRiding).ok());
    ASSERT_TRUE(fixed->Frame(input.get(), fbFixed).ok());
    const float d =
        lumentest::MaxAbsDiff(lumentest::ReadImage(fbRiding), lumentest::ReadImage(fbFixed));
    if (f < kRestFrames) {
      EXPECT_EQ(d, 0.f) << "frame " << f;
    }
    if (f >= kRestFrames && f < kRestFrames + kMoveFrames)
      differenceWhileMoving = std::max(differenceWhileMoving, d);
    if (f >= kFrames - 10) {
      EXPECT_EQ(d, 0.f) << "frame " << f << ": the body at rest is still displaced";
    }
  }
  EXPECT_GT(differenceWhileMoving, 0.2f) << "inertia made no difference while the body moved";
}

}  // namespace
