// When the frame takes the debris route and what it draws there: "None" or
// a tiny Debris amount keep the other routes; any material with an amount
// takes it at full and reduced scale (without the blit), inside the host's
// viewport; without living pieces it draws what the other routes draw;
// "Auto" is Light; the output stays valid premultiplied colour; releasing
// the GL resources returns every object and keeps the particle clock; a
// debris program that does not compile leaves the frame as without debris.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"
#include "fxbase/TargetPool.h"
#include "support/core/DebrisProbe.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;

namespace {

constexpr float kByte = 1.f / 255.f;
constexpr float kFull = 1, k50 = 3;  // Render_Scale
constexpr float kNone = 0, kAuto = 1, kFragment = 2, kGasFire = 7, kLight = 8, kSparks = 9,
                kDigital = 11;

constexpr int kW = 160, kH = 90;

// The block performer moving right by 2 pixels a frame from x = 30.
Image Moving(int frame) {
  const int x0 = 30 + 2 * frame;
  return lumentest::PerformerBlock(kW, kH, x0, 0, x0 + 40, 70);
}

// Empty when every value is finite, within 0..1 and colour is at most alpha.
std::string Invalid(const Image& out) { return lumentest::InvalidPremultiplied(out, 0.f, 1e-6f); }

class DebrisRoutes : public lumentest::RenderTest {
 protected:
  void SetUp() override { SetUpWithLibrary(lumentest::InProcessPlugin()); }
};

TEST_F(DebrisRoutes, MaterialAndAmountChooseTheRoute) {
  // A frame takes the debris route exactly when a material is chosen and
  // Debris is above 0.001; at 50 % it then draws no blit (the scaled output
  // target is never taken) and the main pass renders at the render size.
  struct Case {
    const char* name;
    float material, amount, scale;
    bool debris;
  };
  const Case cases[] = {
      {"None, Debris 1", kNone, 1.f, kFull, false},
      {"Sparks, Debris 0.001", kSparks, 0.001f, kFull, false},
      {"Sparks, Debris 0", kSparks, 0.f, k50, false},
      {"Sparks, Debris 0.0011", kSparks, 0.0011f, kFull, true},
      {"Auto, Debris 0.35", kAuto, 0.35f, kFull, true},
      {"Digital at 50 %", kDigital, 0.5f, k50, true},
  };
  const auto input = lumentest::MakeTexture(Moving(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = Instantiate(kW, kH);
    ASSERT_TRUE(instance->Valid());
    instance->Set("Material", c.material);
    instance->Set("Debris", c.amount);
    instance->Set("Render_Scale", c.scale);
    HostFramebuffer fb(kW, kH);
    instance->Frames(3, input.get(), fb);
    const FXBase* fx = lumentest::Fx(*instance);
    EXPECT_EQ(fx->Pieces().FrameCounter(), c.debris ? 3u : 0u);
    EXPECT_EQ(fx->Pieces().EffectSlot().Empty(), !c.debris);
    if (c.debris) {
      const fxbase::Size render =
          c.scale == k50 ? fxbase::Size{kW / 2, kH / 2} : fxbase::Size{kW, kH};
      EXPECT_EQ(fx->Pieces().EffectSize(), render);
      EXPECT_TRUE(fx->ScaledOutputSlot().Empty()) << "the blit's target was taken";
    } else {
      EXPECT_EQ(fx->ScaledOutputSlot().Empty(), c.scale != k50);
    }
  }
}

TEST_F(DebrisRoutes, WithoutLivingPiecesTheFrameIsTheEffect) {
  // A still performer throws nothing: with debris on the output is the
  // picture the route without debris draws, at full scale (one 8-bit step
  // of filtering apart at most) and at 50 % (the same stretch of the same
  // render-size picture).
  const auto still = lumentest::MakeTexture(lumentest::PerformerBlock(kW, kH, 60, 0, 100, 70));
  for (const float scale : {kFull, k50}) {
    SCOPED_TRACE("Render_Scale " + std::to_string(int(scale)));
    auto with = Instantiate(kW, kH);
    auto without = Instantiate(kW, kH);
    with->Set("Material", kFragment);
    with->Set("Debris", 1.f);
    with->Set("Render_Scale", scale);
    without->Set("Render_Scale", scale);
    HostFramebuffer a(kW, kH, GL_RGBA32F), b(kW, kH, GL_RGBA32F);
    for (int f = 0; f < 6; ++f) {
      ASSERT_TRUE(with->Frame(still.get(), a).ok());
      ASSERT_TRUE(without->Frame(still.get(), b).ok());
    }
    ASSERT_EQ(lumentest::CountLiving(lumentest::ReadPieces(lumentest::Fx(*with)->Pieces().State())),
              0);
    EXPECT_LE(lumentest::MaxAbsDiff(lumentest::ReadImage(a), lumentest::ReadImage(b)),
              scale == k50 ? 1e-6f : kByte);
  }
}

TEST_F(DebrisRoutes, ViewportOriginIsHonoured) {
  // The host draws into (20, 10, 160, 90) of a larger framebuffer: inside,
  // the picture of an instance drawing at the origin; outside, nothing
  // changes. At full and at reduced scale, with pieces flying.
  constexpr int x = 20, y = 10;
  const float mark[4] = {0.25f, 0.5f, 0.75f, 1.f};
  for (const float scale : {kFull, k50}) {
    SCOPED_TRACE("Render_Scale " + std::to_string(int(scale)));
    auto offset = Instantiate(kW, kH, x, y);
    auto plain = Instantiate(kW, kH);
    for (auto* instance : {offset.get(), plain.get()}) {
      instance->Set("Material", kSparks);
      instance->Set("Debris", 1.f);
      instance->Set("Render_Scale", scale);
    }
    HostFramebuffer big(200, 120), exact(kW, kH);
    big.Clear(mark[0], mark[1], mark[2], mark[3]);
    for (int f = 0; f < 12; ++f) {
      const auto input = lumentest::MakeTexture(Moving(f));
      ASSERT_TRUE(offset->FrameIn(input.get(), big, x, y, kW, kH).ok());
      ASSERT_TRUE(plain->Frame(input.get(), exact).ok());
    }
    ASSERT_GT(
        lumentest::CountLiving(lumentest::ReadPieces(lumentest::Fx(*offset)->Pieces().State())), 0);
    const Image all = lumentest::ReadImage(big);
    int changedOutside = 0;
    for (int j = 0; j < all.height; ++j)
      for (int i = 0; i < all.width; ++i) {
        if (i >= x && i < x + kW && j >= y && j < y + kH) continue;
        for (int c = 0; c < 4; ++c)
          if (std::fabs(all.At(i, j)[c] - mark[c]) > 0.6f * kByte) {
            ++changedOutside;
            break;
          }
      }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_LE(
        lumentest::MaxAbsDiff(lumentest::Crop(all, x, y, kW, kH), lumentest::ReadImage(exact)),
        1.5f * kByte);
  }
}

TEST_F(DebrisRoutes, AutoDrawsWhatLightDraws) {
  auto autoMaterial = Instantiate(kW, kH);
  auto light = Instantiate(kW, kH);
  autoMaterial->Set("Material", kAuto);
  light->Set("Material", kLight);
  HostFramebuffer a(kW, kH), b(kW, kH);
  for (int f = 0; f < 16; ++f) {
    const auto input = lumentest::MakeTexture(Moving(f));
    ASSERT_TRUE(autoMaterial->Frame(input.get(), a).ok());
    ASSERT_TRUE(light->Frame(input.get(), b).ok());
    ASSERT_EQ(lumentest::ReadImage(a).px, lumentest::ReadImage(b).px) << "frame " << f;
  }
  EXPECT_GT(lumentest::CountLiving(lumentest::ReadPieces(lumentest::Fx(*light)->Pieces().State())),
            0);
}

TEST_F(DebrisRoutes, InstancesOfOneContextDrawTheirOwnMaterial) {
  // The debris programs are shared by the instances of a context: each must
  // draw with its own material's settings, whatever the other drew last.
  HostFramebuffer fbSolo(kW, kH), fbPair(kW, kH), fbOther(kW, kH);
  auto solo = Instantiate(kW, kH);
  auto paired = Instantiate(kW, kH);
  auto other = Instantiate(kW, kH);
  for (auto* instance : {solo.get(), paired.get()}) {
    instance->Set("Material", kSparks);
    instance->Set("Debris", 1.f);
  }
  other->Set("Material", kGasFire);
  other->Set("Debris", 1.f);
  std::vector<Image> alone;
  for (int f = 0; f < 14; ++f) {
    ASSERT_TRUE(solo->Frame(lumentest::MakeTexture(Moving(f)).get(), fbSolo).ok());
    alone.push_back(lumentest::ReadImage(fbSolo));
  }
  for (int f = 0; f < 14; ++f) {
    const auto input = lumentest::MakeTexture(Moving(f));
    ASSERT_TRUE(paired->Frame(input.get(), fbPair).ok());
    ASSERT_EQ(lumentest::ReadImage(fbPair).px, alone[f].px) << "frame " << f;
    ASSERT_TRUE(other->Frame(input.get(), fbOther).ok());
  }
}

TEST_F(DebrisRoutes, EveryMaterialDrawsValidPremultipliedColour) {
  // Read as float, with pieces of every material flying over and behind a
  // moving performer, every output value is finite, within 0..1 and no
  // colour exceeds alpha. (The fixture checks the context state and GL
  // errors around every call.)
  HostFramebuffer fb(kW, kH, GL_RGBA32F);
  for (int option = 1; option <= 11; ++option) {
    SCOPED_TRACE("Material " + std::to_string(option));
    auto instance = Instantiate(kW, kH);
    instance->Set("Material", float(option));
    instance->Set("Debris", 1.f);
    instance->Set("Studio_3D", 0.7f);
    for (int f = 0; f < 14; ++f) {
      ASSERT_TRUE(instance->Frame(lumentest::MakeTexture(Moving(f)).get(), fb).ok());
      if (f % 4 == 1) {
        EXPECT_EQ(Invalid(lumentest::ReadImage(fb)), "") << "frame " << f;
      }
    }
    EXPECT_GT(
        lumentest::CountLiving(lumentest::ReadPieces(lumentest::Fx(*instance)->Pieces().State())),
        0);
  }
}

TEST_F(DebrisRoutes, ReleasingTheGLResourcesReturnsEverythingAndKeepsTheClock) {
  // De-instantiating leaves no GL object and no pooled target behind. A GL
  // release and re-initialisation of a live instance (what a host does on a
  // context change) frees the debris programs, textures and the pool
  // reference, keeps the pair index, frame counter and particle time, and
  // the next frames go on from cleared textures.
  HostFramebuffer fb(kW, kH);
  const ffglhost::GLObjectCounts baseline = ffglhost::CountLiveGLObjects();
  {
    auto instance = Instantiate(kW, kH);
    instance->Set("Material", kGasFire);
    instance->Set("Debris", 1.f);
    for (int f = 0; f < 10; ++f) instance->Frame(lumentest::MakeTexture(Moving(f)).get(), fb);
    FXBase* fx = lumentest::Fx(*instance);
    const fxbase::Debris& debris = fx->Pieces();
    ASSERT_GT(lumentest::CountLiving(lumentest::ReadPieces(debris.State())), 0);
    const unsigned long long counter = debris.FrameCounter();
    const float ptime = debris.ParticleTime();
    const int pairIndex = debris.State().index;
    const ffglhost::GLObjectCounts whileLive = ffglhost::CountLiveGLObjects();

    {
      lumentest::ScopedStateCheck check("GL release");
      fx->DeInitGL();
    }
    EXPECT_FALSE(debris.ProgramsReady(fxbase::kDebrisMaterials[5]));
    EXPECT_TRUE(debris.EffectSlot().Empty());
    EXPECT_FALSE(debris.State().target[0][0].Exists());
    EXPECT_EQ(debris.EffectSize(), fxbase::Size());
    EXPECT_EQ(fxbase::PooledTargetCount(), 0u);
    EXPECT_EQ(debris.FrameCounter(), counter);
    EXPECT_EQ(debris.ParticleTime(), ptime);
    EXPECT_EQ(debris.State().index, pairIndex);
    const ffglhost::GLObjectCounts released = ffglhost::CountLiveGLObjects() - baseline;
    EXPECT_EQ(released.Total(), 0) << "left behind: " << released.ToString();
    // The live instance held three debris programs (four with the tile
    // list), eleven textures with the tile list and its pooled target.
    const ffglhost::GLObjectCounts debrisObjects = whileLive - baseline;
    EXPECT_GE(debrisObjects.textures, 12);

    const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
    {
      lumentest::ScopedStateCheck check("GL initialisation");
      ASSERT_EQ(fx->InitGL(&viewport), ffgl::kSuccess);
    }
    const auto still = lumentest::MakeTexture(Moving(10));
    ASSERT_TRUE(instance->Frame(still.get(), fb).ok());
    EXPECT_EQ(debris.FrameCounter(), counter + 1);
    EXPECT_NEAR(debris.ParticleTime(), ptime + 1.f / 60.f, 1e-5f);
    // Cleared state: the one frame since may have given birth, nothing else.
    for (const lumentest::Piece& p : lumentest::ReadPieces(debris.State()))
      if (p.spawned < 0.5f) {
        EXPECT_EQ(p.life, 0.f);
      }
  }
  EXPECT_EQ(fxbase::PooledTargetCount(), 0u);
  const ffglhost::GLObjectCounts left = ffglhost::CountLiveGLObjects() - baseline;
  EXPECT_EQ(left.Total(), 0) << "left behind: " << left.ToString();
}

// An effect whose debris drawing program does not compile.
constexpr const char* kBrokenDrawing =
    "#version 410 core\nvoid main() { fragColor = vec4( 1.0 ) }\n";

class BrokenDebrisEffect : public FXBase {
 public:
  BrokenDebrisEffect() {
    AddParam(ffglqs::ParamRange::Create("Mix", 1.f, {0.f, 1.f}));
    Setup("void main() { fragColor = vec4( 0.2, 0.4, 0.6, 1.0 ); }\n", 0, 6, 0);
    UseDebrisDrawingText(kBrokenDrawing);
  }
};

uint32_t CreateBrokenDebris(CFFGLPlugin** instance) {
  *instance = new BrokenDebrisEffect();
  return ffgl::kSuccess;
}

const ffgl::CFFGLPluginInfo kBrokenInfo(CreateBrokenDebris, "TBRD", "Broken debris", 2, 1, 1, 0,
                                        ffgl::kTypeEffect, "", "");
ffgl::PluginRuntime* brokenRuntime = nullptr;

ffglhost::ff::FFMixed FFGLHOST_CALL BrokenPlugMain(uint32_t code, ffglhost::ff::FFMixed input,
                                                   void* instance) {
  ffgl::FFMixed in;
  std::memcpy(&in, &input, sizeof in);
  const ffgl::FFMixed out = brokenRuntime->Dispatch(code, in, instance);
  ffglhost::ff::FFMixed result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

class DebrisCompileFailure : public lumentest::RenderTest {
 protected:
  void SetUp() override {
    runtime_ = std::make_unique<ffgl::PluginRuntime>(&kBrokenInfo);
    brokenRuntime = runtime_.get();
    SetUpWithLibrary(std::make_unique<ffglhost::PluginLibrary>(&BrokenPlugMain));
  }
  void TearDown() override {
    RenderTest::TearDown();
    brokenRuntime = nullptr;
    runtime_.reset();
  }
  // One frame with the context-state check but without the GL error watch:
  // the driver reports the failed compile as a GL debug error.
  void Frame(lumentest::Instance& instance, const ffglhost::HostTexture& input,
             const HostFramebuffer& fb) {
    fb.Bind();
    Plugin().SetTime(instance.Handle(), double(instance.FrameNumber()) / 60.0);
    instance.SkipFrames(1);
    lumentest::ScopedStateCheck check("process");
    ASSERT_TRUE(ffglhost::ProcessFrame(Plugin(), instance.Handle(), &input, fb.Fbo()).ok());
  }
  std::unique_ptr<ffgl::PluginRuntime> runtime_;
};

size_t CompileErrors(const std::string& log) {
  size_t n = 0;
  for (size_t at = log.find("Fragment Shader error: "); at != std::string::npos;
       at = log.find("Fragment Shader error: ", at + 1))
    ++n;
  return n;
}

TEST_F(DebrisCompileFailure, FrameDrawsAsWithoutDebrisAndTheFailureIsRemembered) {
  const auto input = lumentest::MakeTexture(Moving(0));
  auto broken = Instantiate(kW, kH);
  auto plain = Instantiate(kW, kH);  // the same effect without debris
  ASSERT_TRUE(broken->Valid() && plain->Valid());
  broken->Set("Material", kSparks);
  broken->Set("Debris", 1.f);
  for (const float scale : {kFull, k50}) {
    SCOPED_TRACE("Render_Scale " + std::to_string(int(scale)));
    broken->Set("Render_Scale", scale);
    plain->Set("Render_Scale", scale);
    HostFramebuffer with(kW, kH), without(kW, kH);
    // (Test failures inside the capture would be swallowed with the log.)
    ffglhost::StdoutCapture capture;
    std::vector<std::vector<uint8_t>> a, b;
    for (int f = 0; f < 3; ++f) {
      Frame(*broken, *input, with);
      Frame(*plain, *input, without);
      a.push_back(with.ReadRgba8());
      b.push_back(without.ReadRgba8());
    }
    const std::string log = capture.Stop();
    for (int f = 0; f < 3; ++f) EXPECT_EQ(a[f], b[f]) << "frame " << f;
    // One compile attempt for the life of the GL resources.
    EXPECT_EQ(CompileErrors(log), scale == kFull ? 1u : 0u) << log;
  }
  const FXBase* fx = lumentest::Fx(*broken);
  EXPECT_TRUE(fx->Pieces().CompileFailed());
  EXPECT_EQ(fx->Pieces().FrameCounter(), 0u);
  EXPECT_TRUE(fx->Pieces().EffectSlot().Empty());

  // Releasing the GL resources clears the flag: the next frame tries again.
  lumentest::Fx(*broken)->DeInitGL();
  EXPECT_FALSE(fx->Pieces().CompileFailed());
  const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
  ASSERT_EQ(lumentest::Fx(*broken)->InitGL(&viewport), ffgl::kSuccess);
  HostFramebuffer fb(kW, kH);
  ffglhost::StdoutCapture again;
  Frame(*broken, *input, fb);
  EXPECT_EQ(CompileErrors(again.Stop()), 1u);
  EXPECT_TRUE(fx->Pieces().CompileFailed());
}

}  // namespace
