// The field textures a frame leaves behind, read straight from the instance:
// "Full Frame" makes the mask field 1; a still picture measures no motion,
// no body velocity and no spring displacement; a tall output gets a bounded
// field that still lies over the picture; the bound of the sideways trace
// changes no pixel, and its targets mark the blocks the picture can reach;
// the two-channel copies that the blur and the inertia taps read hold the
// very values of the channels they stand for; the moving region's box holds
// every texel that can shift the picture; the blur, skipped out of reach of
// the mask, leaves the very field that blurring every texel gives; and the
// physics, measuring motion only where the derivatives can make it count,
// leaves the very pairs that measuring everywhere gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ffgl/Plugin.h"
#include "fxbase/FXBase.h"
#include "fxbase/fields/BodyPhysics.h"
#include "fxbase/fields/MovingRegion.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

FXBase* Fx(const lumentest::Instance& instance) {
  return dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance.Handle()));
}

// A texture's level 0 as floats; restores the binding of unit 0.
Image ReadTexture(GLuint texture, int w, int h) {
  Image image(w, h);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, image.px.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return image;
}

Image Read(const ffglex::FFGLFBO& target, fxbase::Size size) {
  return ReadTexture(target.GetTextureHandle(), size.width, size.height);
}

// Largest |value| of channel c over the whole picture.
float MaxAbs(const Image& image, int c) {
  float m = 0.f;
  for (size_t i = c; i < image.px.size(); i += 4) m = std::max(m, std::fabs(image.px[i]));
  return m;
}

class RenderFields : public lumentest::RenderTest {
 protected:
  void SetUp() override { SetUpWithLibrary(lumentest::InProcessPlugin()); }
};

TEST_F(RenderFields, FullFrameScopeMakesTheMaskFieldOne) {
  // Left half transparent, right half a flat colour at alpha 0.6.
  constexpr int w = 160, h = 90;
  Image picture(w, h);
  picture.Fill(w / 2, 0, w, h, 0.5f, 0.7f, 0.2f, 0.6f);
  const auto input = lumentest::MakeTexture(picture);
  const float luma = (0.299f * 0.5f + 0.587f * 0.7f + 0.114f * 0.2f) * 0.6f;

  for (const float maskSource : {0.f, 1.f}) {
    SCOPED_TRACE("Mask_Source " + std::to_string(int(maskSource)));
    auto instance = Instantiate(w, h);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Scope", 0);
    instance->Set("Mask_Source", maskSource);
    HostFramebuffer fb(w, h);
    instance->Frames(3, input.get(), fb);
    const fxbase::FieldTargets& f = Fx(*instance)->Fields();
    ASSERT_EQ(f.size.width, 480);
    ASSERT_EQ(f.size.height, 270);
    const Image field = Read(f.smoothed.Current(), f.size);

    int notOne = 0;
    for (size_t i = 0; i < field.px.size(); i += 4)
      for (int c = 0; c < 3; ++c) notOne += std::fabs(field.px[i + c] - 1.f) > 1e-3f;
    EXPECT_EQ(notOne, 0) << "mask, soft and wide channels must be 1 everywhere";
    // The luma channel still follows the picture: luma x alpha.
    for (int y = 0; y < f.size.height; y += 30) {
      EXPECT_NEAR(field.At(5, y)[3], 0.f, 1e-3f) << "row " << y;
      EXPECT_NEAR(field.At(f.size.width - 5, y)[3], luma, 0.01f) << "row " << y;
    }
  }

  // "Person" on the same picture: the mask is the alpha, 0 on the left.
  auto person = Instantiate(w, h);
  HostFramebuffer fb(w, h);
  person->Frames(3, input.get(), fb);
  const fxbase::FieldTargets& f = Fx(*person)->Fields();
  const Image field = Read(f.smoothed.Current(), f.size);
  EXPECT_NEAR(field.At(5, 100)[0], 0.f, 1e-3f);
  EXPECT_NEAR(field.At(f.size.width - 5, 100)[0], 0.6f, 0.01f);
}

TEST_F(RenderFields, StillPictureMeasuresNoMotion) {
  // After the warm-up frames a still performer has zero motion, zero body
  // velocity, zero spring velocity and zero displacement everywhere.
  constexpr int w = 160, h = 90;
  const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 60, 0, 100, 80));
  auto instance = Instantiate(w, h);
  ASSERT_TRUE(instance->Valid());
  instance->Set("Inertia", 2);
  HostFramebuffer fb(w, h);
  instance->Frames(8, input.get(), fb);

  const fxbase::FieldTargets& f = Fx(*instance)->Fields();
  const auto& p = f.physics;
  const Image phys = Read(p.Phys(), f.size);
  const Image springV = Read(p.Current(fxbase::PhysicsPairs::kSpringV), f.size);
  const Image motion = Read(f.motion.Current(), f.size);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(MaxAbs(phys, c), 0.f) << "physics channel " << c;
  EXPECT_EQ(MaxAbs(springV, 0), 0.f);
  EXPECT_EQ(MaxAbs(springV, 1), 0.f);
  EXPECT_GT(MaxAbs(springV, 2), 0.5f) << "the stored soft mask is missing";
  EXPECT_EQ(MaxAbs(motion, 0), 0.f) << "motion history";
  EXPECT_EQ(MaxAbs(motion, 1), 0.f) << "raw motion";
}

TEST_F(RenderFields, TallOutputKeepsItsAspectInABoundedField) {
  // An LED column, 16 x 512 (1:32): a field 113 x 3616 instead of 480 x
  // 15360. The mask field still lies over the picture: a performer in the
  // lower half of the column shows there and nowhere else.
  constexpr int w = 16, h = 512;
  const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 4, 0, 12, 256));
  auto instance = Instantiate(w, h);
  ASSERT_TRUE(instance->Valid());
  HostFramebuffer fb(w, h);
  instance->Frames(3, input.get(), fb);

  const fxbase::FieldTargets& f = Fx(*instance)->Fields();
  EXPECT_EQ(f.size.width, 113);
  EXPECT_EQ(f.size.height, 3616);
  const Image field = Read(f.smoothed.Current(), f.size);
  const int column = f.size.width / 2;
  EXPECT_NEAR(field.At(column, f.size.height / 4)[0], 1.f, 1e-3f) << "inside the performer";
  EXPECT_NEAR(field.At(column, f.size.height * 3 / 4)[0], 0.f, 1e-3f) << "above it";
  EXPECT_NEAR(field.At(2, f.size.height / 4)[0], 0.f, 1e-3f) << "beside it";
  // And the frame shows the darkened performer where it stands.
  const Image out = lumentest::ReadImage(fb);
  EXPECT_GT(out.At(w / 2, h / 8)[3], 0.99f);
  EXPECT_LT(out.At(w / 2, h / 8)[0], 0.5f);
}

TEST_F(RenderFields, TraceBoundChangesNoPixel) {
  // The sideways trace of the main pass starts where the mask can first pass
  // 0.5, from the per-row bound the pipeline makes. Pictures made to catch
  // a bound that is too tight: one-pixel lines just above and below the
  // mask threshold, single pixels, features on the picture's edges, colour
  // above alpha under the luma key, and texels beyond the picture inside a
  // larger texture. An instance whose bound is taken away (its target
  // released, which the pipeline treats like a failed creation and then
  // traces every step) must draw the same frames.
  constexpr int w = 160, h = 90;
  Image picture(w, h);
  for (int i = 0; i < 6; ++i)
    picture.Fill(11 + 23 * i, 0, 12 + 23 * i, h, 0.9f, 0.8f, 0.3f, i % 2 ? 0.51f : 0.49f);
  picture.Fill(0, 40, 1, 90, 0.2f, 0.9f, 0.4f, 1.f);      // left edge
  picture.Fill(0, 0, 1, 40, 0.5f, 0.5f, 0.5f, 0.2f);      // faint, but see "repeat" below
  picture.Fill(w - 1, 50, w, 90, 0.2f, 0.9f, 0.4f, 1.f);  // right edge
  picture.Fill(80, 70, 81, 71, 1.f, 1.f, 1.f, 1.f);       // one pixel
  for (int x = 100; x < 104; ++x) {                       // colour above alpha
    const float bright[4] = {0.6f, 0.6f, 0.6f, 0.05f};
    std::copy_n(bright, 4, picture.At(x, 60));
  }
  // The picture in a wider and taller texture whose spare texels are opaque
  // white (a filtered read on the picture's edge gives them weight).
  const auto padded = lumentest::MakeTexture(picture, /*asFloat=*/true, w + 3, h + 2);
  {
    const std::vector<float> opaque(size_t(w + 3) * 2 * 4, 1.f);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, padded->Handle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, w, 0, 3, h, GL_RGBA, GL_FLOAT, opaque.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h, w + 3, 2, GL_RGBA, GL_FLOAT, opaque.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  }

  struct Case {
    const char* name;
    std::vector<std::pair<const char*, float>> params;
    GLint wrap;
  };
  // With the host's picture read directly and a repeating texture, a read on
  // the left edge also takes the opaque texels of the texture's right edge:
  // over the faint column it passes 0.5 there, which only a bound that reads
  // outside the texture the way the texture's wrap mode does can know.
  const Case cases[] = {
      {"alpha, both sides", {{"Direction", 2.f}}, GL_CLAMP_TO_EDGE},
      {"luma key",
       {{"Direction", 2.f}, {"Mask_Source", 1.f}, {"Luma_Key", 0.3f}},
       GL_CLAMP_TO_EDGE},
      {"host picture read directly, short reach",
       {{"Direction", 2.f}, {"Edge_Smooth", 0.f}, {"Reach", 0.1f}},
       GL_CLAMP_TO_EDGE},
      {"host picture read directly, repeat", {{"Direction", 2.f}, {"Edge_Smooth", 0.f}}, GL_REPEAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, padded->Handle());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.wrap);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    auto bounded = Instantiate(w, h);
    auto full = Instantiate(w, h);
    ASSERT_TRUE(bounded->Valid() && full->Valid());
    for (const auto& [name, value] : c.params) {
      bounded->Set(name, value);
      full->Set(name, value);
    }
    HostFramebuffer a(w, h, GL_RGBA32F), b(w, h, GL_RGBA32F);
    bounded->Frames(1, padded.get(), a);
    full->Frames(1, padded.get(), b);
    // Taken away after the first frame allocated it; not made again.
    const_cast<fxbase::FieldTargets&>(Fx(*full)->Fields()).maskReach.Release();
    bounded->Frames(2, padded.get(), a);
    full->Frames(2, padded.get(), b);
    EXPECT_EQ(lumentest::MaxAbsDiff(lumentest::ReadImage(a), lumentest::ReadImage(b)), 0.f);
  }
}

TEST_F(RenderFields, TraceBoundMarksTheBlocksAPictureCanReach) {
  // The bound's two targets read back against a model on the CPU: a block is
  // marked when an opaque texel lies in its range (its part of the picture
  // plus one texel of slack, clamped to the picture as this texture reads)
  // and may be marked when one lies a texel beyond that; the reach target
  // holds, per block, the nearest marked block at or left of it and at or
  // right of it, from the marks as stored (four blocks a texel). Sparse
  // single pixels, some on the picture's edges; a wide output and a tall one
  // (whose row of 15 blocks does not fill the last texel of marks).
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{160, 90}, Case{8, 256}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Image picture(c.w, c.h);
    unsigned seed = 7;
    for (int i = 0; i < 24; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int x = i % 6 == 0 ? (i % 12 == 0 ? 0 : c.w - 1) : int((seed >> 8) % unsigned(c.w));
      const int y = int((seed >> 20) % unsigned(c.h));
      picture.Fill(x, y, x + 1, y + 1, 1.f, 1.f, 1.f, 1.f);
    }
    const auto texture = lumentest::MakeTexture(picture);
    auto instance = Instantiate(c.w, c.h);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Edge_Smooth", 0.f);
    HostFramebuffer fb(c.w, c.h);
    instance->Frame(texture.get(), fb);

    const fxbase::FieldTargets& f = Fx(*instance)->Fields();
    const fxbase::Size blocks = fxbase::MaskReachBlocksFor(f.size);
    const fxbase::Size packed = fxbase::MaskOccupancySizeFor(blocks);
    ASSERT_EQ(f.maskReach.GetWidth(), blocks.width);
    ASSERT_EQ(f.maskOccupancy.GetWidth(), packed.width);
    const Image marks = Read(f.maskOccupancy, packed), reach = Read(f.maskReach, blocks);

    // Any opaque texel in [x0, x1] x [y0, y1], coordinates clamped.
    auto opaqueIn = [&](int x0, int x1, int y0, int y1) {
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          if (picture.At(std::clamp(x, 0, c.w - 1), std::clamp(y, 0, c.h - 1))[3] > 0.49f)
            return true;
        }
      }
      return false;
    };
    int wrong = 0, markedBlocks = 0;
    for (int row = 0; row < blocks.height && wrong < 10; ++row) {
      const float y0 = float(row) / float(blocks.height) * float(c.h);
      const float y1 = float(row + 1) / float(blocks.height) * float(c.h);
      const int firstY = int(std::floor(y0 - 0.5f)) - 1, lastY = int(std::floor(y1 - 0.5f)) + 2;
      std::vector<bool> marked(size_t(blocks.width));
      for (int b = 0; b < blocks.width; ++b) {
        const float x0 = float(b) / float(blocks.width) * float(c.w);
        const float x1 = float(b + 1) / float(blocks.width) * float(c.w);
        const int first = int(std::floor(x0 - 0.5f)) - 1, last = int(std::floor(x1 - 0.5f)) + 2;
        marked[size_t(b)] = marks.At(b / 4, row)[b % 4] > 0.5f;
        markedBlocks += marked[size_t(b)];
        if (!marked[size_t(b)] && opaqueIn(first, last, firstY, lastY)) {
          ADD_FAILURE() << "block " << b << " of row " << row << " not marked";
          ++wrong;
        }
        if (marked[size_t(b)] && !opaqueIn(first - 1, last + 1, firstY - 1, lastY + 1)) {
          ADD_FAILURE() << "block " << b << " of row " << row << " marked with nothing near";
          ++wrong;
        }
      }
      for (int b = 0; b < blocks.width; ++b) {
        float left = -1.f, right = float(blocks.width);
        for (int k = b; k >= 0; --k) {
          if (marked[size_t(k)]) {
            left = float(k);
            break;
          }
        }
        for (int k = b; k < blocks.width; ++k) {
          if (marked[size_t(k)]) {
            right = float(k);
            break;
          }
        }
        if (reach.At(b, row)[0] != left || reach.At(b, row)[1] != right) {
          ADD_FAILURE() << "block " << b << " of row " << row << ": reach " << reach.At(b, row)[0]
                        << ", " << reach.At(b, row)[1] << " instead of " << left << ", " << right;
          ++wrong;
        }
      }
    }
    EXPECT_GT(markedBlocks, 24);
  }
}

TEST_F(RenderFields, TwoChannelCopiesHoldTheSameValues) {
  // The vertical blur reads its taps from blurTaps (the horizontal pass's
  // soft and wide results), the physics pass its neighbour taps from
  // smoothedSoft (the mask field's soft mask) and the velocity member, and
  // the wrapper its inertia taps from displacement (the physics member's
  // spring displacement). A copy that is stale, rounded differently or
  // written from another value changes the picture. A performer that moves,
  // so the velocity and displacement are not all zero.
  constexpr int w = 160, h = 90;
  std::vector<std::unique_ptr<ffglhost::HostTexture>> pictures;
  for (int i = 0; i < 6; ++i) {
    pictures.push_back(
        lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 40 + 9 * i, 0, 80 + 9 * i, 70)));
  }
  auto instance = Instantiate(w, h);
  ASSERT_TRUE(instance->Valid());
  HostFramebuffer fb(w, h);
  for (const auto& picture : pictures) instance->Frame(picture.get(), fb);

  const fxbase::FieldTargets& f = Fx(*instance)->Fields();
  const Image blur = Read(f.blur, f.size), blurTaps = Read(f.blurTaps, f.size);
  const Image field = Read(f.smoothed.Current(), f.size), soft = Read(f.smoothedSoft, f.size);
  const Image phys = Read(f.physics.Phys(), f.size), displacement = Read(f.displacement, f.size);
  const Image velocity = Read(f.physics.Current(fxbase::PhysicsPairs::kVelocity), f.size);
  int blurDiffer = 0, softDiffer = 0, velocityDiffer = 0, displacementDiffer = 0;
  for (size_t i = 0; i < blur.px.size(); i += 4) {
    blurDiffer += blurTaps.px[i] != blur.px[i + 1] || blurTaps.px[i + 1] != blur.px[i + 2];
    softDiffer += soft.px[i] != field.px[i + 1];
    velocityDiffer += velocity.px[i] != phys.px[i] || velocity.px[i + 1] != phys.px[i + 1];
    displacementDiffer +=
        displacement.px[i] != phys.px[i + 2] || displacement.px[i + 1] != phys.px[i + 3];
  }
  EXPECT_EQ(blurDiffer, 0);
  EXPECT_EQ(softDiffer, 0);
  EXPECT_EQ(velocityDiffer, 0);
  EXPECT_EQ(displacementDiffer, 0);
  EXPECT_GT(MaxAbs(velocity, 0), 1e-3f) << "the performer moved; the velocity must show it";
  EXPECT_GT(MaxAbs(displacement, 0), 1e-3f) << "the performer moved; the displacement must show it";
  EXPECT_GT(MaxAbs(blurTaps, 1), 0.1f);
  EXPECT_GT(MaxAbs(soft, 0), 0.1f);
}

}  // namespace

namespace {

TEST_F(RenderFields, MovingBlocksHoldEveryTexelThatCanShiftThePicture) {
  // The moving region over a displacement written by hand, against a model:
  // a texel moves when a component is above 0.001 in size or not a number
  // (values given as the half floats the target holds), and its block of
  // 8 x 8 texels (cut by the field's edge) is marked; every other block is
  // not.
  struct Texel {
    int x, y;
    float dx, dy;
  };
  struct Case {
    const char* name;
    std::vector<Texel> texels;
  };
  const float nan = std::nanf("");
  const float kBelow = 0.00099945068359375f;     // 1.0234375 x 2^-10
  const float kAbove = 0.00100040435791015625f;  // 1.0244140625 x 2^-10
  const Case cases[] = {
      {"nothing moves", {}},
      {"the last half float below 0.001 is still",
       {{100, 50, kBelow, -kBelow}, {7, 9, -kBelow, kBelow}}},
      {"one texel at the first half float above", {{100, 50, 0.f, kAbove}}},
      {"negative, far apart", {{3, 200, -0.05f, 0.f}, {300, 12, 0.f, -0.002f}}},
      {"not a number in the last, cut block", {{479, 269, nan, 0.f}}},
      {"infinite", {{240, 135, 0.f, INFINITY}}},
  };
  auto instance = Instantiate(160, 90);
  ASSERT_TRUE(instance->Valid());
  HostFramebuffer fb(160, 90);
  const auto input = lumentest::MakeTexture(Image(160, 90));
  instance->Frame(input.get(), fb);
  auto& f = const_cast<fxbase::FieldTargets&>(Fx(*instance)->Fields());
  ASSERT_EQ(f.size.width, 480);
  ASSERT_EQ(f.size.height, 270);
  const int w = f.size.width, h = f.size.height;
  fxbase::MovingRegion region;
  ASSERT_TRUE(region.Compile());
  ffglex::FFGLScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  fxbase::FrameContext frame;
  frame.quad = &quad;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> rg(size_t(w) * h * 2, 0.f);
    for (const Texel& t : c.texels) {
      rg[(size_t(t.y) * w + t.x) * 2] = t.dx;
      rg[(size_t(t.y) * w + t.x) * 2 + 1] = t.dy;
    }
    glBindTexture(GL_TEXTURE_2D, f.displacement.GetTextureHandle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RG, GL_FLOAT, rg.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(region.Run(frame, f));
    const fxbase::Size blocks = fxbase::FieldBlocksFor(f.size);
    const Image marks = Read(f.movingBlocks, blocks);

    std::vector<char> want(size_t(blocks.width) * blocks.height, 0);
    for (const Texel& t : c.texels) {
      const bool still = std::fabs(t.dx) <= 0.001f && std::fabs(t.dy) <= 0.001f;
      if (!still) want[size_t(t.y / 8) * blocks.width + t.x / 8] = 1;
    }
    int wrong = 0;
    for (int y = 0; y < blocks.height; ++y) {
      for (int x = 0; x < blocks.width; ++x) {
        const bool marked = marks.px[(size_t(y) * blocks.width + x) * 4] > 0.5f;
        wrong += marked != bool(want[size_t(y) * blocks.width + x]);
      }
    }
    EXPECT_EQ(wrong, 0) << "blocks marked differently from the model";
  }
  region.Release();
  quad.Release();
}

}  // namespace

namespace {

TEST_F(RenderFields, BlurSkipsOnlyTexelsWhereItGivesZero) {
  // Two instances, one blurring every field texel, fed a performer that
  // moves sideways over a dim backdrop that is transparent or, under the
  // luma key, opaque but below the key (luma without coverage); the
  // performer touches the picture's edge in some frames. Every field the
  // frame leaves must be the same bit for bit, and the skip must have been
  // taken (blocks without coverage or luma exist) where the picture allows.
  struct Case {
    const char* name;
    float maskSource;
    float backdropAlpha;
    bool skips;
  };
  const Case cases[] = {
      {"alpha key, transparent backdrop", 0.f, 0.f, true},
      {"luma key, dark opaque backdrop", 1.f, 1.f, false},
      {"luma key, transparent backdrop", 1.f, 0.f, true},
  };
  constexpr int w = 160, h = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ffglhost::HostTexture>> pictures;
    for (int i = 0; i < 5; ++i) {
      Image picture(w, h);
      picture.Fill(0, 0, w, h, 0.02f * c.backdropAlpha, 0.03f * c.backdropAlpha,
                   0.02f * c.backdropAlpha, c.backdropAlpha);
      const int x0 = i * w / 5 - 10, x1 = x0 + w / 4;
      picture.Fill(std::max(x0, 0), h / 8, std::min(x1, w), h, 0.8f, 0.7f, 0.6f, 1.f);
      pictures.push_back(lumentest::MakeTexture(picture));
    }
    auto skipping = Instantiate(w, h);
    auto everything = Instantiate(w, h);
    ASSERT_TRUE(skipping->Valid() && everything->Valid());
    Fx(*everything)->DrawInOnePiece(true);
    for (auto* instance : {skipping.get(), everything.get()}) {
      instance->Set("Mask_Source", c.maskSource);
    }
    HostFramebuffer a(w, h), b(w, h);
    bool skipped = false;
    for (const auto& picture : pictures) {
      skipping->Frame(picture.get(), a);
      everything->Frame(picture.get(), b);
      const fxbase::FieldTargets& fa = Fx(*skipping)->Fields();
      const fxbase::FieldTargets& fb = Fx(*everything)->Fields();
      for (const auto& [name, ta, tb] :
           {std::tuple{"mask", &fa.mask, &fb.mask}, std::tuple{"blur", &fa.blur, &fb.blur},
            std::tuple{"smoothed", &fa.smoothed.Current(), &fb.smoothed.Current()},
            std::tuple{"physics", &fa.physics.Phys(), &fb.physics.Phys()}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(*ta, fa.size).px, Read(*tb, fb.size).px);
      }
      const Image blocks = Read(fa.blurBlocks, fxbase::FieldBlocksFor(fa.size));
      for (size_t i = 0; i < blocks.px.size(); i += 4) skipped = skipped || blocks.px[i] == 0.f;
    }
    EXPECT_EQ(skipped, c.skips);
  }
}

}  // namespace

namespace {

TEST(PhysicsMeasure, DerivativesAtTheLimitLeaveTheMeasurementUntrusted) {
  // The window's trust as physics.frag.glsl computes it, in 32-bit floats,
  // with every derivative it reads at the limit: the worst case the still
  // twin stands for. Landscape, portrait and LED-column fields.
  for (const auto& [w, h] :
       {std::pair{1280, 720}, std::pair{1080, 1920}, std::pair{16, 512}, std::pair{8, 8192}}) {
    const fxbase::Size field = fxbase::FieldSizeFor(w, h);
    SCOPED_TRACE(std::to_string(field.width) + " x " + std::to_string(field.height));
    const float d = fxbase::MeasureDerivativeLimit(field);
    const float ex = 1.f / float(field.width), ey = 1.f / float(field.height);
    float tr = 0.f;
    for (int j = -2; j <= 2; ++j) {
      for (int i = -2; i <= 2; ++i) {
        const float gx = d / (2.f * ex), gy = d / (2.f * ey);
        const float wq = std::exp(-float(i * i + j * j) * 0.25f);
        tr += gx * gx * wq + gy * gy * wq;
      }
    }
    EXPECT_LE(tr, 20.f);  // smoothstep(20, 200, tr) is 0
    EXPECT_GT(tr, 1.f);   // and the limit is not needlessly tight
  }
}

TEST_F(RenderFields, PhysicsMeasuresOnlyWhereItCanCount) {
  // Two instances, one measuring body motion at every field texel, fed a
  // textured performer that moves sideways at changing speeds over a
  // backdrop that is transparent or opaque with faint noise that changes
  // every frame (derivatives other than 0, but below the limit, all over
  // the field). Every member of the physics pairs and the displacement must
  // be the same for both, the measurement must have moved the body, and the
  // measurement must have been left out somewhere.
  constexpr int w = 160, h = 90, kFrames = 9;
  for (const bool noisyBackdrop : {false, true}) {
    SCOPED_TRACE(noisyBackdrop ? "opaque noisy backdrop" : "transparent backdrop");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(0, 2);
    std::vector<std::unique_ptr<ffglhost::HostTexture>> pictures;
    int x0 = 20;
    for (int i = 0; i < kFrames; ++i) {
      Image picture(w, h);
      if (noisyBackdrop) {
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const float v = float(20 + noise(random)) / 255.f;
            picture.Fill(x, y, x + 1, y + 1, v, v, v, 1.f);
          }
        }
      }
      x0 += 2 + 3 * (i % 3);
      for (int y = h / 6; y < h; y += 6) {
        picture.Fill(x0, y, x0 + w / 4, y + 3, 0.9f, 0.8f, 0.7f, 1.f);
        picture.Fill(x0, y + 3, x0 + w / 4, y + 6, 0.4f, 0.3f, 0.3f, 1.f);
      }
      pictures.push_back(lumentest::MakeTexture(picture));
    }
    auto culling = Instantiate(w, h);
    auto everywhere = Instantiate(w, h);
    ASSERT_TRUE(culling->Valid() && everywhere->Valid());
    Fx(*everywhere)->DrawInOnePiece(true);
    HostFramebuffer a(w, h), b(w, h);
    bool leftOut = false;
    float fastest = 0.f;
    for (const auto& picture : pictures) {
      culling->Frame(picture.get(), a);
      everywhere->Frame(picture.get(), b);
      const fxbase::FieldTargets& fa = Fx(*culling)->Fields();
      const fxbase::FieldTargets& fb = Fx(*everywhere)->Fields();
      using P = fxbase::PhysicsPairs;
      for (const auto& [name, ta, tb] :
           {std::tuple{"physics", &fa.physics.Current(P::kPhys), &fb.physics.Current(P::kPhys)},
            std::tuple{"spring velocity", &fa.physics.Current(P::kSpringV),
                       &fb.physics.Current(P::kSpringV)},
            std::tuple{"body velocity", &fa.physics.Current(P::kVelocity),
                       &fb.physics.Current(P::kVelocity)},
            std::tuple{"displacement", &fa.displacement, &fb.displacement}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(*ta, fa.size).px, Read(*tb, fb.size).px);
      }
      const Image phys = Read(fa.physics.Phys(), fa.size);
      fastest = std::max({fastest, MaxAbs(phys, 0), MaxAbs(phys, 1)});
      const fxbase::Size padded{fa.size.width + 2 * fxbase::kPhysicsDerivPad,
                                fa.size.height + 2 * fxbase::kPhysicsDerivPad};
      const Image blocks = Read(fa.physicsBlocks, fxbase::FieldBlocksFor(padded));
      for (size_t i = 0; i < blocks.px.size(); i += 4) leftOut = leftOut || blocks.px[i] == 0.f;
    }
    EXPECT_GT(fastest, 0.05f) << "the measurement never moved the body";
    EXPECT_TRUE(leftOut);
  }
}

}  // namespace
