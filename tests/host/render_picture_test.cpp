// What the effect draws, through the loaded plugin at small sizes: the
// picture with Mix 0, a picture without a performer, the side and reach of
// the streams, the darkened performer, what Flow freezes, the Full Frame
// scope and the motion reveal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

constexpr int kW = 192;
constexpr int kH = 108;
constexpr float kByte = 1.f / 255.f;

using Settings = std::vector<std::pair<std::string, float>>;

// A performer with every kind of pixel the stabiliser and the shaders treat
// differently: an opaque body with a colour gradient, a soft edge whose
// alpha falls from 1 to 0.1, a half-transparent patch, transparent black
// around them. (No alpha in 0 < a <= 0.02: the stabiliser deliberately
// carries the previous colour there.)
Image SoftPerformer(int w, int h) {
  Image image = lumentest::PerformerBlock(w, h, w * 37 / 100, 0, w * 63 / 100, h * 85 / 100);
  const int x1 = w * 63 / 100;
  const int band = w / 10;
  for (int x = x1; x < x1 + band; ++x) {
    const float a = 1.f - 0.9f * float(x - x1 + 1) / float(band);
    image.Fill(x, 0, x + 1, h * 70 / 100, 0.9f, 0.7f, 0.3f, a);
  }
  image.Fill(w / 20, h / 2, w / 5, h * 9 / 10, 0.2f, 0.8f, 0.9f, 0.5f);
  return image;
}

void Apply(lumentest::Instance& instance, const Settings& settings) {
  for (const auto& [name, value] : settings) instance.Set(name, value);
}

bool IsWhite(const float* p, float tolerance) {
  return std::fabs(p[0] - p[3]) <= tolerance && std::fabs(p[1] - p[3]) <= tolerance &&
         std::fabs(p[2] - p[3]) <= tolerance;
}

// Row j's uv.y at the pixel centre.
float RowV(int j, int h) { return (float(j) + 0.5f) / float(h); }

// Pixels in columns i0 <= x < i1 that are anything but transparent or a
// white star at the strength of a star beside no body (0.4 at most).
int NotOnlyStars(const Image& out, int i0, int i1) {
  int bad = 0;
  for (int j = 0; j < out.height; ++j)
    for (int i = std::max(0, i0); i < std::min(out.width, i1); ++i) {
      const float* p = out.At(i, j);
      if (p[3] > kByte && (!IsWhite(p, 2 * kByte) || p[3] > 0.4f + 2 * kByte)) ++bad;
    }
  return bad;
}

// Share of clearly coloured pixels in columns i0 <= x < i1 above the
// shoulder line (Height 0.55: `upper` is 1 from uv.y 0.63).
float ColouredShare(const Image& out, int i0, int i1) {
  int coloured = 0, total = 0;
  for (int j = int(0.63f * out.height) + 1; j < out.height; ++j)
    for (int i = std::max(0, i0); i < std::min(out.width, i1); ++i) {
      const float* p = out.At(i, j);
      const float spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      ++total;
      if (p[3] > 0.1f && spread > 0.1f * p[3]) ++coloured;
    }
  return total ? float(coloured) / float(total) : 0.f;
}

class RenderPicture : public lumentest::RenderTest {};

// ------------------------------------------------------------------ Mix 0

TEST_F(RenderPicture, MixZeroGivesTheInput) {
  const Image picture = SoftPerformer(kW, kH);
  struct Case {
    const char* name;
    Settings settings;
    int hwWidth = 0, hwHeight = 0;  // input texture larger than the picture
  };
  const Case cases[] = {
      {"defaults", {}},
      {"picture in the corner of a 256 x 128 texture", {}, 256, 128},
      {"effect at its maxima",
       {{"Direction", 2},
        {"Warmth", 1},
        {"Flow", 3},
        {"Strands", 200},
        {"Reach", 1},
        {"Rainbow", 1},
        {"Glow", 1},
        {"Dark", 1},
        {"Beams", 1},
        {"Wrap", 1},
        {"Height", 0},
        {"Stars", 1},
        {"Volume_3D", 1}}},
      {"effect at its minima",
       {{"Direction", 1},
        {"Warmth", 0},
        {"Flow", 0},
        {"Strands", 20},
        {"Reach", 0.1f},
        {"Rainbow", 0},
        {"Glow", 0},
        {"Dark", 0},
        {"Beams", 0},
        {"Wrap", 0},
        {"Height", 1},
        {"Stars", 0}}},
      {"full frame, luma key, no smoothing, double inertia",
       {{"Scope", 0},
        {"Mask_Source", 1},
        {"Luma_Key", 1},
        {"Edge_Smooth", 0},
        {"Inertia", 2},
        {"Render_Scale", 1}}},
      {"strong smoothing, no inertia, debris amount without a material",
       {{"Edge_Smooth", 1},
        {"Inertia", 0},
        {"Debris", 1},
        {"Motion_Sens", 1},
        {"Motion_Decay", 0.99f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = lumentest::MakeTexture(picture, false, c.hwWidth, c.hwHeight);
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    Apply(*instance, c.settings);
    instance->Set("Mix", 0);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const Image out = lumentest::ReadImage(fb);
    // The output is premultiplied, as the input.
    EXPECT_LE(lumentest::MaxAbsDiff(out, picture), kByte + 1e-6f);
  }
}

// ------------------------------------------------------------------ no performer

TEST_F(RenderPicture, NoPerformerGivesOnlyStarsAboveTheShoulderLine) {
  constexpr int w = 320, h = 180;  // enough star cells to count
  const Image nobody(w, h);
  const auto input = lumentest::MakeTexture(nobody);
  struct Case {
    float height;
    float stars;
  };
  for (const Case c : {Case{0.55f, 0.5f}, Case{0.3f, 1.f}, Case{0.55f, 0.f}}) {
    SCOPED_TRACE("Height " + std::to_string(c.height) + " Stars " + std::to_string(c.stars));
    auto instance = Instantiate(w, h);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Height", c.height);
    instance->Set("Stars", c.stars);
    HostFramebuffer fb(w, h);
    instance->Frames(3, input.get(), fb);
    const Image out = lumentest::ReadImage(fb);

    int drawnBelow = 0, notWhite = 0, tooBright = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const float* p = out.At(i, j);
        const bool drawn = p[0] > 0.f || p[1] > 0.f || p[2] > 0.f || p[3] > 0.f;
        if (RowV(j, h) < c.height - 0.18f && drawn) ++drawnBelow;
        if (!IsWhite(p, 2 * kByte)) ++notWhite;
        if (p[3] > 0.4f + 2 * kByte) ++tooBright;  // stars away from a body shine at 0.4 at most
      }
    EXPECT_EQ(drawnBelow, 0) << "pixels drawn below the shoulder line";
    EXPECT_EQ(notWhite, 0) << "pixels that are not white stars";
    EXPECT_EQ(tooBright, 0) << "pixels brighter than a star beside no body";

    // Where `upper` is 1 the stars are whole 5 x 5 cells of one value, on a
    // grid from the picture's lower-left corner, in 0.5 % .. 1.1 % of the
    // cells (some are dark at this moment of their twinkle).
    const int firstRow = int(std::ceil((c.height + 0.08f) * h / 5.f));
    int cells = 0, lit = 0, ragged = 0;
    for (int cy = firstRow; (cy + 1) * 5 <= h; ++cy)
      for (int cx = 0; (cx + 1) * 5 <= w; ++cx) {
        ++cells;
        const float v = out.At(cx * 5, cy * 5)[3];
        for (int j = 0; j < 5; ++j)
          for (int i = 0; i < 5; ++i)
            if (std::fabs(out.At(cx * 5 + i, cy * 5 + j)[3] - v) > kByte / 2) ++ragged;
        if (v > 0.f) ++lit;
      }
    ASSERT_GT(cells, 100);
    EXPECT_EQ(ragged, 0) << "star pixels that do not fill their 5 x 5 cell evenly";
    EXPECT_GE(lit, 1) << "no star in " << cells << " cells";
    EXPECT_LE(lit, cells * 25 / 1000) << "too many stars: " << lit << " of " << cells << " cells";
  }
}

// ------------------------------------------------------------------ direction

TEST_F(RenderPicture, DirectionChoosesTheSideOfTheStreams) {
  // A body in the middle; glow and wrap ribbons off, since they surround the
  // body on both sides whatever the direction.
  const int x0 = 86, x1 = 106;
  const Image body = lumentest::PerformerBlock(kW, kH, x0, 0, x1, 92);
  const auto input = lumentest::MakeTexture(body);

  struct Case {
    const char* name;
    float direction;
    bool left, right;  // which sides carry streams
  };
  for (const Case c :
       {Case{"Right", 0, false, true}, Case{"Left", 1, true, false}, Case{"Both", 2, true, true}}) {
    SCOPED_TRACE(c.name);
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Direction", c.direction);
    instance->Set("Glow", 0);
    instance->Set("Wrap", 0);
    instance->Set("Beams", 1);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const Image out = lumentest::ReadImage(fb);

    // Reach 0.65 searches 0.455 of the width; look at the nearer 0.3.
    const int reach = int(0.3f * kW);
    if (c.left) {
      EXPECT_GT(ColouredShare(out, x0 - reach, x0), 0.2f) << "no streams on the left";
    } else {
      EXPECT_EQ(NotOnlyStars(out, 0, x0), 0) << "pixels drawn left of the body";
    }
    if (c.right) {
      EXPECT_GT(ColouredShare(out, x1, x1 + reach), 0.2f) << "no streams on the right";
    } else {
      EXPECT_EQ(NotOnlyStars(out, x1, kW), 0) << "pixels drawn right of the body";
    }
  }
}

// ------------------------------------------------------------------ reach

TEST_F(RenderPicture, NothingStreamsFartherThanTheReach) {
  // The trace looks for the body at most 0.7 x Reach (uv) sideways: beyond
  // that only stars remain, on both sides with "Both".
  const int x0 = 86, x1 = 106;
  const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(kW, kH, x0, 0, x1, 92));
  for (const float reach : {0.1f, 0.4f}) {
    SCOPED_TRACE("Reach " + std::to_string(reach));
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Reach", reach);
    instance->Set("Direction", 2);
    instance->Set("Glow", 0);
    instance->Set("Wrap", 0);
    instance->Set("Beams", 1);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const Image out = lumentest::ReadImage(fb);
    const int search = int(std::ceil(0.7f * reach * kW));
    EXPECT_EQ(NotOnlyStars(out, 0, x0 - search - 1), 0) << "drawn beyond the reach on the left";
    EXPECT_EQ(NotOnlyStars(out, x1 + search + 1, kW), 0) << "drawn beyond the reach on the right";
    EXPECT_GT(ColouredShare(out, x1, x1 + search * 2 / 3), 0.2f) << "no streams within the reach";
  }
}

// ------------------------------------------------------------------ performer

TEST_F(RenderPicture, PerformerBelowTheShoulderLineIsItsDarkenedColour) {
  // Below Height - 0.18 nothing is drawn over an opaque performer but the
  // odd star: it shows its own colour times 1 - 0.85 Dark, at alpha 1.
  const int x0 = 60, x1 = 132;
  const Image body = lumentest::PerformerBlock(kW, kH, x0, 0, x1, 100);
  const auto input = lumentest::MakeTexture(body);
  for (const float dark : {0.f, 0.5f, 1.f}) {
    SCOPED_TRACE("Dark " + std::to_string(dark));
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Dark", dark);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const Image out = lumentest::ReadImage(fb);
    const float keep = 1.f - 0.85f * dark;
    int pixels = 0, matching = 0, darker = 0;
    for (int j = 0; RowV(j, kH) < 0.55f - 0.18f; ++j)
      for (int i = x0; i < x1; ++i) {
        const float* p = out.At(i, j);
        const float* q = body.At(i, j);
        bool same = std::fabs(p[3] - 1.f) <= 1.5f * kByte;
        for (int c = 0; c < 3; ++c) {
          same = same && std::fabs(p[c] - q[c] * keep) <= 1.5f * kByte;
          if (p[c] < q[c] * keep - 1.5f * kByte) ++darker;  // stars only add light
        }
        ++pixels;
        matching += same;
      }
    EXPECT_EQ(darker, 0);
    EXPECT_GE(matching, pixels * 97 / 100)
        << matching << " of " << pixels << " pixels show the darkened colour";
  }
}

// ------------------------------------------------------------------ looks off

TEST_F(RenderPicture, LeanProgramDrawsWhatTheFullProgramDrawsWithTheLooksOff) {
  // With Studio_3D and Volume_3D at 0.001 or below a lean main program
  // (without the studio look and the relief) draws the frame. Just above,
  // the full program draws them at a strength of about 0.001, which moves
  // no channel by more than about one 8-bit step: the two must agree.
  const auto input = lumentest::MakeTexture(SoftPerformer(kW, kH));
  const Settings common = {{"Direction", 2.f}};
  auto lean = Instantiate(kW, kH);
  auto full = Instantiate(kW, kH);
  ASSERT_TRUE(lean->Valid() && full->Valid());
  Apply(*lean, common);
  Apply(*full, common);
  Apply(*lean, {{"Studio_3D", 0.001f}, {"Volume_3D", 0.001f}});
  Apply(*full, {{"Studio_3D", 0.0011f}, {"Volume_3D", 0.0011f}});
  HostFramebuffer a(kW, kH, GL_RGBA32F), b(kW, kH, GL_RGBA32F);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(lean->Frame(input.get(), a).ok());
    ASSERT_TRUE(full->Frame(input.get(), b).ok());
  }
  EXPECT_LE(lumentest::MaxAbsDiff(lumentest::ReadImage(a), lumentest::ReadImage(b)), 2.f * kByte);
}

// ------------------------------------------------------------------ time

TEST_F(RenderPicture, FlowZeroFreezesEverythingButTheStars) {
  // Two moments half a second apart (host time stamps; the fixture runs the
  // plugin on the demo clock, so the shaders' time is the host's). With
  // Flow 0 the picture differs only in whole star cells (the stars twinkle
  // with the unscaled time); with Flow 1 the streams move everywhere.
  const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(kW, kH, 86, 0, 106, 92));
  for (const float flow : {0.f, 1.f}) {
    SCOPED_TRACE("Flow " + std::to_string(flow));
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Flow", flow);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const Image before = lumentest::ReadImage(fb);
    instance->SkipFrames(27);
    ASSERT_TRUE(instance->Frame(input.get(), fb).ok());
    const Image after = lumentest::ReadImage(fb);

    std::vector<int> changedInCell((kW / 5 + 1) * (kH / 5 + 1), 0);
    int changed = 0;
    auto cell = [](int i, int j) { return (j / 5) * (kW / 5 + 1) + i / 5; };
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i) {
        bool differs = false;
        for (int c = 0; c < 4; ++c)
          differs = differs || std::fabs(before.At(i, j)[c] - after.At(i, j)[c]) > kByte;
        changed += differs;
        changedInCell[cell(i, j)] += differs;
      }
    if (flow == 0.f) {
      int stray = 0, cells = 0;
      for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i)
          if (changedInCell[cell(i, j)] > 0 && changedInCell[cell(i, j)] < 10) ++stray;
      for (const int n : changedInCell) cells += n >= 10;
      EXPECT_EQ(stray, 0) << "changes outside whole star cells";
      EXPECT_LE(cells, int(changedInCell.size()) * 3 / 100)
          << "more cells changed than there are stars";
      EXPECT_GE(cells, 1)
          << "the stars do not twinkle: the shaders' time does not follow the host's time stamps";
    } else {
      EXPECT_GT(changed, kW * kH / 5)
          << "the streams did not move: the shaders' time does not follow the host's time stamps";
    }
  }
}

// ------------------------------------------------------------------ Full Frame

TEST_F(RenderPicture, FullFrameCountsEveryPixelAsPerformer) {
  // Without any performer in the picture, "Full Frame" makes the mask field 1
  // everywhere. Seen through the effect with "Left" (which drops the streams
  // of every pixel that is itself performer): the halo covers the whole
  // upper picture at exactly 0.5 x 0.4 x Glow, and the wrap ribbons, which
  // live only where the wide mask is between 0.03 and 0.95, are gone.
  // "Person" on the same picture draws no halo at all.
  const Image nobody(kW, kH);
  const auto input = lumentest::MakeTexture(nobody);
  for (const float scope : {0.f, 1.f}) {
    SCOPED_TRACE(scope < 0.5f ? "Full Frame" : "Person");
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Scope", scope);
    instance->Set("Direction", 1);
    instance->Set("Glow", 1);
    instance->Set("Wrap", 1);
    instance->Set("Beams", 1);
    instance->Set("Stars", 0);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const Image out = lumentest::ReadImage(fb);

    const float halo = scope < 0.5f ? 0.2f : 0.f;
    int belowDrawn = 0, haloPixels = 0, weaker = 0, upperPixels = 0;
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i) {
        const float a = out.At(i, j)[3];
        const float v = RowV(j, kH);
        if (v < 0.55f - 0.18f && a > 0.f) ++belowDrawn;
        if (v > 0.55f + 0.08f) {
          ++upperPixels;
          if (std::fabs(a - halo) <= kByte) ++haloPixels;
          if (a < halo - kByte) ++weaker;
        }
      }
    EXPECT_EQ(belowDrawn, 0);
    EXPECT_EQ(weaker, 0) << "upper pixels below the halo's alpha " << halo;
    // Everything else up there is a twinkling star (0.5 % of the cells).
    EXPECT_GE(haloPixels, upperPixels * 97 / 100) << "upper pixels at alpha " << halo;
  }
}

// ------------------------------------------------------------------ motion reveal

TEST_F(RenderPicture, MotionRevealOfAStillPictureGivesTheInput) {
  const Image picture = SoftPerformer(kW, kH);
  struct Case {
    const char* name;
    Settings settings;
    int hwWidth = 0, hwHeight = 0;  // input texture larger than the picture
  };
  const Case cases[] = {
      {"defaults", {}},
      {"picture in the corner of a 256 x 128 texture", {}, 256, 128},
      {"3D look and relief on, dark",
       {{"Studio_3D", 1}, {"Volume_3D", 1}, {"Dark", 1}, {"Glow", 1}}},
      {"no edge smoothing, most sensitive", {{"Edge_Smooth", 0}, {"Motion_Sens", 1}}},
      {"full frame", {{"Scope", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = lumentest::MakeTexture(picture, false, c.hwWidth, c.hwHeight);
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    Apply(*instance, c.settings);
    instance->Set("Motion_Mode", 1);
    instance->Set("Motion", 1);
    HostFramebuffer fb(kW, kH);
    instance->Frames(4, input.get(), fb);  // two warm-up frames, then the reveal measures
    EXPECT_LE(lumentest::MaxAbsDiff(lumentest::ReadImage(fb), picture), kByte + 1e-6f);
  }
}

TEST_F(RenderPicture, MotionRevealShowsTheEffectWhereThePictureMoves) {
  // The counterpart of the still case: a body sliding sideways uncovers the
  // effect along its moving edges, and only there.
  auto instance = Instantiate(kW, kH);
  ASSERT_TRUE(instance->Valid());
  instance->Set("Motion_Mode", 1);
  instance->Set("Motion", 1);
  HostFramebuffer fb(kW, kH);
  Image picture;
  for (int f = 0; f < 8; ++f) {
    const int x = 60 + 3 * f;
    picture = lumentest::PerformerBlock(kW, kH, x, 0, x + 30, 92);
    const auto input = lumentest::MakeTexture(picture);
    ASSERT_TRUE(instance->Frame(input.get(), fb).ok());
  }
  const Image out = lumentest::ReadImage(fb);
  int changedNear = 0, changedFar = 0;
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      const bool differs = std::fabs(out.At(i, j)[3] - picture.At(i, j)[3]) > 0.05f ||
                           std::fabs(out.At(i, j)[0] - picture.At(i, j)[0]) > 0.05f;
      // The body covered x 60..111 during the clip; the trails spread a
      // few pixels beyond.
      if (i >= 50 && i < 122)
        changedNear += differs;
      else
        changedFar += differs;
    }
  EXPECT_GT(changedNear, 200) << "the effect does not show where the body moved";
  EXPECT_EQ(changedFar, 0) << "the effect shows where nothing moved";
}

}  // namespace
