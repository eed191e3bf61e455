// The process-wide pool of output-sized targets: instances rendering in one
// GL context at one render size share a target, with use counts; another
// size or another context gets its own; cleaning every instance leaves no GL
// object behind.
#include <gtest/gtest.h>

#include <memory>

#include "ffgl/Plugin.h"
#include "fxbase/FXBase.h"
#include "fxbase/TargetPool.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

constexpr float k50 = 3;  // Render_Scale "50%"

FXBase* Fx(const lumentest::Instance& instance) {
  return dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance.Handle()));
}

class TargetPool : public lumentest::RenderTest {
 protected:
  void SetUp() override { SetUpWithLibrary(lumentest::InProcessPlugin()); }
};

TEST_F(TargetPool, InstancesInOneContextShareTheScaledOutputTarget) {
  constexpr int w = 160, h = 90;
  ASSERT_EQ(fxbase::PooledTargetCount(), 0u);
  HostFramebuffer fbA(w, h), fbB(w, h);
  const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 60, 0, 100, 80));
  const ffglhost::GLObjectCounts baseline = ffglhost::CountLiveGLObjects();

  auto a = Instantiate(w, h);
  auto b = Instantiate(w, h);
  ASSERT_TRUE(a->Valid() && b->Valid());
  FXBase* fxA = Fx(*a);
  FXBase* fxB = Fx(*b);
  ASSERT_TRUE(fxA && fxB);
  // "Full" draws straight into the host's framebuffer: no pooled target.
  a->Set("Render_Scale", 1);
  ASSERT_TRUE(a->Frame(input.get(), fbA).ok());
  EXPECT_EQ(fxbase::PooledTargetCount(), 0u);
  EXPECT_TRUE(fxA->ScaledOutputSlot().Empty());
  EXPECT_EQ(fxA->ScaledSize().width, 0);

  a->Set("Render_Scale", k50);
  b->Set("Render_Scale", k50);
  ASSERT_TRUE(a->Frame(input.get(), fbA).ok());
  ASSERT_TRUE(b->Frame(input.get(), fbB).ok());

  EXPECT_EQ(fxbase::PooledTargetCount(), 1u);
  EXPECT_EQ(fxbase::PooledUseCount(fxA->ScaledOutputSlot()), 2);
  EXPECT_EQ(fxbase::PooledUseCount(fxB->ScaledOutputSlot()), 2);
  EXPECT_NE(fxA->ScaledOutputSlot().Framebuffer(), 0u);
  EXPECT_EQ(fxA->ScaledOutputSlot().Framebuffer(), fxB->ScaledOutputSlot().Framebuffer());
  EXPECT_EQ(fxA->ScaledSize().width, w / 2);
  EXPECT_EQ(fxA->ScaledSize().height, h / 2);

  // Each renders through the shared texture in turn: the same picture once
  // both are at the same frame (B starts one frame behind A).
  ASSERT_TRUE(b->Frame(input.get(), fbB).ok());
  ASSERT_TRUE(a->Frame(input.get(), fbA).ok());
  ASSERT_TRUE(b->Frame(input.get(), fbB).ok());
  EXPECT_EQ(lumentest::MaxAbsDiff(lumentest::ReadImage(fbA), lumentest::ReadImage(fbB)), 0.f);

  // Cleaning one leaves the target to the other, which keeps rendering.
  a->Release();
  EXPECT_EQ(fxbase::PooledTargetCount(), 1u);
  EXPECT_EQ(fxbase::PooledUseCount(fxB->ScaledOutputSlot()), 1);
  fbB.Clear(0, 0, 0, 0);
  ASSERT_TRUE(b->Frame(input.get(), fbB).ok());
  float alpha = 0.f;
  const Image out = lumentest::ReadImage(fbB);
  for (size_t i = 3; i < out.px.size(); i += 4) alpha += out.px[i];
  EXPECT_GT(alpha, 0.1f * w * h) << "the remaining instance drew nothing";

  b->Release();
  EXPECT_EQ(fxbase::PooledTargetCount(), 0u);
  const ffglhost::GLObjectCounts left = ffglhost::CountLiveGLObjects() - baseline;
  EXPECT_EQ(left.Total(), 0) << "left behind: " << left.ToString();
}

TEST_F(TargetPool, OtherSizeOrOtherContextGetsItsOwnTarget) {
  constexpr int w = 160, h = 90;
  const auto input = lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 60, 0, 100, 80));
  HostFramebuffer fb(w, h), wide(200, 90);
  auto a = Instantiate(w, h);
  auto b = Instantiate(w, h);
  ASSERT_TRUE(a->Valid() && b->Valid());
  a->Set("Render_Scale", k50);
  b->Set("Render_Scale", k50);
  ASSERT_TRUE(a->Frame(input.get(), fb).ok());
  ASSERT_TRUE(b->Frame(input.get(), fb).ok());
  ASSERT_EQ(fxbase::PooledTargetCount(), 1u);

  // The host hands `a` a wider viewport: a new render size, a new target;
  // `a` keeps the common one too (a host may draw it at both sizes in turns).
  ASSERT_TRUE(a->Frame(input.get(), wide).ok());
  EXPECT_EQ(fxbase::PooledTargetCount(), 2u);
  EXPECT_EQ(fxbase::PooledUseCount(Fx(*a)->ScaledOutputSlot()), 1);
  EXPECT_EQ(fxbase::PooledUseCount(Fx(*b)->ScaledOutputSlot()), 2);
  EXPECT_EQ(Fx(*a)->ScaledSize().width, 100);
  // Back to the common size: shared again, the wide one kept by `a` alone.
  ASSERT_TRUE(a->Frame(input.get(), fb).ok());
  EXPECT_EQ(fxbase::PooledTargetCount(), 2u);
  EXPECT_EQ(fxbase::PooledUseCount(Fx(*b)->ScaledOutputSlot()), 2);
  // A third size lets the one used longer ago go: the wide one.
  HostFramebuffer tall(160, 120);
  ASSERT_TRUE(a->Frame(input.get(), tall).ok());
  ASSERT_TRUE(a->Frame(input.get(), fb).ok());
  EXPECT_EQ(fxbase::PooledTargetCount(), 2u) << "the common and the tall one";
  EXPECT_EQ(fxbase::PooledUseCount(Fx(*b)->ScaledOutputSlot()), 2);
  ASSERT_TRUE(a->Frame(input.get(), wide).ok());
  ASSERT_TRUE(a->Frame(input.get(), fb).ok());
  EXPECT_EQ(fxbase::PooledTargetCount(), 2u) << "the common and the wide one";

  // An instance in a second context at the same size never shares.
  {
    std::string error;
    auto other = ffglhost::HeadlessGL::Create({}, &error);
    ASSERT_TRUE(other) << error;
    HostFramebuffer fbOther(w, h);
    const auto inputOther = lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 60, 0, 100, 80));
    auto c = Instantiate(w, h);
    ASSERT_TRUE(c->Valid());
    c->Set("Render_Scale", k50);
    ASSERT_TRUE(c->Frame(inputOther.get(), fbOther).ok());
    EXPECT_EQ(fxbase::PooledTargetCount(), 3u);
    EXPECT_EQ(fxbase::PooledUseCount(Fx(*c)->ScaledOutputSlot()), 1);
    EXPECT_EQ(fxbase::PooledUseCount(Fx(*a)->ScaledOutputSlot()), 2);
    c->Release();  // in its own context
    EXPECT_EQ(fxbase::PooledTargetCount(), 2u);
  }
  ASSERT_TRUE(gl_->MakeCurrent());
  a->Release();
  b->Release();
  EXPECT_EQ(fxbase::PooledTargetCount(), 0u);
}

}  // namespace
