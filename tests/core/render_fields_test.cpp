// The field textures a frame leaves behind, read straight from the instance:
// "Full Frame" makes the mask field 1; a still picture measures no motion,
// no body velocity and no spring displacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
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

}  // namespace
