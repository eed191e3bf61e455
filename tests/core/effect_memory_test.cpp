// Effect memory (echoes, state pass, pre pass) through a test-only effect on
// FXBase whose picture shows what it received: the echo pictures and their
// ages, the state it carried, the pre picture, and the sizes of the memory
// textures. Frames go into a float framebuffer and are read back exactly.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "ffgl/PluginInfo.h"
#include "fxbase/EffectMemory.h"
#include "fxbase/FXBase.h"
#include "platform/Platform.h"
#include "ffgl/ProgramStore.h"
#include "support/render_fixture.h"

namespace {

using ffglhost::HostFramebuffer;
using lumentest::Image;

// Probe 0: quarter i of the picture shows echo i (rg) and its age / 4 (b).
// Probe 1: the state cell under the pixel: r count / 256, g stateDt * 60,
//          b the last stateIter / 4.
// Probe 2: the pre picture.
// Probe 3: sizes / 4096: echoTex0 (rg), stateTex (ba).
// Probe 4: sizes / 4096: preTex (rg).
// The state variant counts frames; the pre variant copies the input. The
// picture stays put: no bodyVel riding.
constexpr const char* kProbeEffect = R"(
// Held still: the picture does not ride bodyVel.
vec4 fxState( vec2 uv )
{
	vec4 s = stateCell( uv );
	return vec4( s.r + 1.0, stateDt * 60.0, float( stateIter ), 1.0 );
}
vec4 fxPre( vec2 uv )
{
	return texture( inputTexture, uv * maxUV );
}
void main()
{
	vec2 uv = i_uv / maxUV;
	int probe = int( Probe + 0.5 );
	vec4 c = vec4( 0.0, 0.0, 0.0, 1.0 );
	if( probe == 0 )
	{
		int i = clamp( int( uv.x * 4.0 ), 0, 3 );
		vec4 e = echoAt( i, uv );
		c = vec4( e.r, e.g, echoAge[i] / 4.0, 1.0 );
	}
	else if( probe == 1 )
	{
		vec4 s = stateCell( uv );
		c = vec4( s.r / 256.0, s.g, s.b / 4.0, 1.0 );
	}
	else if( probe == 2 )
	{
		c = vec4( preAt( uv ).rgb, 1.0 );
	}
	else if( probe == 3 )
	{
		c = vec4( vec2( textureSize( echoTex0, 0 ) ), vec2( textureSize( stateTex, 0 ) ) ) / 4096.0;
	}
	else
	{
		c = vec4( vec2( textureSize( preTex, 0 ) ) / 4096.0, 0.0, 1.0 );
	}
	fragColor = c;
}
)";

// What the next constructed effect switches on.
struct MemoryConfig {
  int echoCount = 0;
  float echoScale = 0.5f;
  bool state = false;
  float stateScale = 1.f;
  int stateIterations = 1;
  bool pre = false;
} gConfig;

class ProbeEffect : public FXBase {
 public:
  ProbeEffect() {
    AddParam(ffglqs::ParamRange::Create("Probe", 0.f, {0.f, 4.f}));
    if (gConfig.echoCount > 0) EnableHistory(gConfig.echoCount, gConfig.echoScale);
    if (gConfig.state) EnableState(gConfig.stateScale, gConfig.stateIterations);
    if (gConfig.pre) EnablePre();
    Setup(kProbeEffect, 0, 0, 0);
  }
};

uint32_t CreateProbe(CFFGLPlugin** instance) {
  *instance = new ProbeEffect();
  return ffgl::kSuccess;
}

const ffgl::CFFGLPluginInfo gInfo(CreateProbe, "TMEM", "Memory Probe", 2, 1, 1, 0,
                                  ffgl::kTypeEffect, "", "");
ffgl::PluginRuntime* gRuntime = nullptr;

ffglhost::ff::FFMixed FFGLHOST_CALL ProbeMain(uint32_t code, ffglhost::ff::FFMixed input,
                                              void* instance) {
  ffgl::FFMixed in;
  std::memcpy(&in, &input, sizeof in);
  ffgl::FFMixed out = gRuntime->Dispatch(code, in, instance);
  ffglhost::ff::FFMixed result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

class EffectMemory : public lumentest::RenderTest {
 protected:
  void SetUp() override {
    gConfig = MemoryConfig();
    gRuntime = new ffgl::PluginRuntime(&gInfo);
    SetUpWithLibrary(std::make_unique<ffglhost::PluginLibrary>(&ProbeMain));
  }
  void TearDown() override {
    RenderTest::TearDown();
    delete gRuntime;
    gRuntime = nullptr;
  }
  // An instance of the effect as configured, with the picture held still:
  // no stabilisation (the input is the host's texture) and the native size.
  std::unique_ptr<lumentest::Instance> Make(const MemoryConfig& config, int w, int h) {
    gConfig = config;
    auto instance = Instantiate(w, h);
    instance->Set("Edge_Smooth", 0.f);
    instance->Set("Render_Scale", 1.f);  // "Full"
    return instance;
  }
};

// A flat input picture whose red channel names frame `n` exactly in 8 bits.
std::unique_ptr<ffglhost::HostTexture> Flat(int n, int w = 64, int h = 36) {
  return lumentest::MakeTexture(Image(w, h, float(n) / 255.f, 0.5f, 0.f, 1.f));
}

// The probe's pixel in the middle of quarter `q` of the picture, copied:
// callers read it from pictures that live no longer than the call.
std::array<float, 4> Quarter(const Image& image, int q) {
  const float* p = image.At(image.width * (2 * q + 1) / 8, image.height / 2);
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(EffectMemory, EchoCountOneRepeatsOneTargetAndItsAge) {
  MemoryConfig config;
  config.echoCount = 1;
  HostFramebuffer fb(64, 36, GL_RGBA32F);
  auto instance = Make(config, 64, 36);
  // Frame 0 (t = 0) captures; frames 1 to 3 are within the 0.1 s interval.
  for (int n = 0; n <= 3; ++n) {
    auto input = Flat(10 + n);
    instance->Frame(input.get(), fb);
  }
  const Image picture = lumentest::ReadImage(fb);
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE("sampler " + std::to_string(q));
    const std::array<float, 4> p = Quarter(picture, q);
    EXPECT_FLOAT_EQ(p[0], 10.f / 255.f) << "the picture of frame 0";
    EXPECT_NEAR(p[2] * 4.f, 3.f / 60.f, 1e-5f) << "its age at frame 3";
  }
}

TEST_F(EffectMemory, EchoesRestartAfterAGapOrWhenTimeGoesBack) {
  MemoryConfig config;
  config.echoCount = 2;
  HostFramebuffer fb(64, 36, GL_RGBA32F);
  auto instance = Make(config, 64, 36);
  // Captures at frames 0 (restart: both), 7 and 14, each 0.1 s or more after
  // the last; the probe at frame 16 then shows frame 14 (newest), frame 7.
  for (int n = 0; n <= 16; ++n) {
    auto input = Flat(n * 4);
    instance->Frame(input.get(), fb);
  }
  {
    const Image picture = lumentest::ReadImage(fb);
    EXPECT_FLOAT_EQ(Quarter(picture, 0)[0], 56.f / 255.f);
    EXPECT_FLOAT_EQ(Quarter(picture, 1)[0], 28.f / 255.f);
    EXPECT_FLOAT_EQ(Quarter(picture, 3)[0], 28.f / 255.f) << "beyond the count: the oldest";
    EXPECT_NEAR(Quarter(picture, 1)[2] * 4.f, 9.f / 60.f, 1e-5f);
  }
  struct Case {
    const char* what;
    int skip;  // frame periods the host clock moves before the next frame
    bool restarts;
  };
  const Case cases[] = {
      {"a gap just under 1.5 s carries on", 85, false},
      {"a gap over 1.5 s", 91, true},
      {"time going backwards", -40, true},
  };
  int n = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two distinct pictures in the targets first: a restart, then one capture.
    instance->SkipFrames(200);
    auto a = Flat(++n);
    instance->Frame(a.get(), fb);
    instance->SkipFrames(10);
    auto b = Flat(++n);
    instance->Frame(b.get(), fb);
    instance->SkipFrames(c.skip);
    auto now = Flat(++n);
    instance->Frame(now.get(), fb);
    const Image picture = lumentest::ReadImage(fb);
    EXPECT_FLOAT_EQ(Quarter(picture, 0)[0], float(n) / 255.f);
    EXPECT_FLOAT_EQ(Quarter(picture, 1)[0], float(c.restarts ? n : n - 1) / 255.f);
    EXPECT_NEAR(Quarter(picture, 1)[2] * 4.f, c.restarts ? 0.f : float(c.skip + 1) / 60.f, 1e-5f)
        << "the older slot's age";
  }
}

TEST_F(EffectMemory, StateCarriesOverAndResetsAfterAGap) {
  MemoryConfig config;
  config.state = true;
  config.stateIterations = 2;
  HostFramebuffer fb(64, 36, GL_RGBA32F);
  auto instance = Make(config, 64, 36);
  instance->Set("Probe", 1.f);
  auto input = Flat(100);
  // After the host clock moved `skip` frame periods more: the count (two
  // state passes a frame, each adding one), stateDt in 1/60 s, stateIter.
  auto expectState = [&](int skip, float count, float dt60, const char* what) {
    SCOPED_TRACE(what);
    instance->SkipFrames(skip);
    instance->Frame(input.get(), fb);
    const std::array<float, 4> p = Quarter(lumentest::ReadImage(fb), 1);
    EXPECT_EQ(p[0] * 256.f, count);
    EXPECT_NEAR(p[1], dt60, 1e-5f);
    EXPECT_EQ(p[2] * 4.f, 1.f);
  };
  expectState(0, 2.f, 1.f, "first frame: reset, stateDt 1/60");
  expectState(0, 4.f, 1.f, "next frame");
  expectState(2, 6.f, 3.f, "3/60 s later: carried on, stateDt 3/60");
  expectState(100, 2.f, 1.f, "a gap over 1 s clears the pair");
  expectState(0, 4.f, 1.f, "next frame");
  expectState(-30, 2.f, 1.f, "time going backwards clears it too");
  expectState(58, 4.f, 4.f, "59/60 s later: carried on, stateDt capped at 1/15");
}

TEST_F(EffectMemory, PreShowsTheInputPicture) {
  MemoryConfig config;
  config.pre = true;
  HostFramebuffer fb(64, 36, GL_RGBA32F);
  auto instance = Make(config, 64, 36);
  instance->Set("Probe", 2.f);
  auto input = Flat(77);
  instance->Frame(input.get(), fb);
  const std::array<float, 4> p = Quarter(lumentest::ReadImage(fb), 2);
  EXPECT_NEAR(p[0], 77.f / 255.f, 1e-3f);
  EXPECT_NEAR(p[1], 128.f / 255.f, 1e-3f);
}

TEST_F(EffectMemory, TargetSizesFollowTheCapsFloorAndBudget) {
  // The frame viewport is large; the host framebuffer small (the draw is
  // clipped to it); the direct route writes the sizes into it unchanged.
  struct Case {
    const char* what;
    int w, h;
    int echoW, echoH, stateW, stateH, preW, preH;
  };
  const Case cases[] = {
      {"3840x2160: echo and state capped at 1920x1080, pre 1920x1080 shrunk to the budget", 3840,
       2160, 1920, 1080, 1920, 1080, 1357, 763},
      {"1920x1080: pre at the 720-row floor, 1280x720 within the budget", 1920, 1080, 1920, 1080,
       1920, 1080, 1280, 720},
      {"2000x600: small output, pre at full size shrunk to the budget", 2000, 600, 2000, 600, 2000,
       600, 1859, 557},
      {"64x36: pre at full size", 64, 36, 64, 36, 64, 36, 64, 36},
  };
  MemoryConfig config;
  config.echoCount = 1;
  config.echoScale = 1.f;
  config.state = true;
  config.pre = true;
  HostFramebuffer fb(16, 16, GL_RGBA32F);
  auto input = Flat(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto instance = Make(config, c.w, c.h);
    instance->Set("Probe", 3.f);
    instance->FrameIn(input.get(), fb, 0, 0, c.w, c.h);
    const Image sizes = lumentest::ReadImage(fb);
    const float* p = sizes.At(8, 8);
    EXPECT_EQ(int(p[0] * 4096.f), c.echoW);
    EXPECT_EQ(int(p[1] * 4096.f), c.echoH);
    EXPECT_EQ(int(p[2] * 4096.f), c.stateW);
    EXPECT_EQ(int(p[3] * 4096.f), c.stateH);
    instance->Set("Probe", 4.f);
    instance->FrameIn(input.get(), fb, 0, 0, c.w, c.h);
    const Image counts = lumentest::ReadImage(fb);
    const float* q = counts.At(8, 8);
    EXPECT_EQ(int(q[0] * 4096.f), c.preW);
    EXPECT_EQ(int(q[1] * 4096.f), c.preH);
  }
}

TEST_F(EffectMemory, ProgramsAtInitialisationAndNothingLeftAfterRelease) {
  HostFramebuffer fb(64, 36, GL_RGBA32F);
  auto input = Flat(5);
  void* context = platform::CurrentGLContext();
  auto programs = [&] {
    int n = 0;
    for (const auto& e : lumen::ProgramStore::Instance().Entries()) n += e.context == context;
    return n;
  };
  const auto baseline = ffglhost::CountLiveGLObjects();
  auto plain = Make(MemoryConfig(), 64, 36);
  const int plainPrograms = programs();
  plain->Release();

  MemoryConfig all;
  all.echoCount = 4;
  all.state = true;
  all.stateIterations = 3;
  all.pre = true;
  auto instance = Make(all, 64, 36);
  EXPECT_EQ(programs(), plainPrograms + 3) << "state, pre and echo copy programs at initialisation";
  for (float probe : {0.f, 1.f, 2.f, 3.f}) {
    instance->Set("Probe", probe);
    instance->Frames(3, input.get(), fb);
    instance->SkipFrames(7);
  }
  instance->Release();
  EXPECT_EQ(programs(), 0);
  EXPECT_EQ(ffglhost::CountLiveGLObjects().ToString(), baseline.ToString());
}

// ---------------------------------------------------------------- pure rules

TEST(EffectMemoryRules, EchoSlotsNewestFirstRepeatingTheOldest) {
  struct Case {
    int writeIndex, count;
    int slots[4];
  };
  const Case cases[] = {
      {0, 1, {0, 0, 0, 0}},
      {1, 3, {0, 2, 1, 1}},
      {0, 3, {2, 1, 0, 0}},
      {2, 4, {1, 0, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("write index " + std::to_string(c.writeIndex) + ", count " +
                 std::to_string(c.count));
    for (int slot = 0; slot < 4; ++slot) {
      EXPECT_EQ(fxbase::EchoTargetForSlot(slot, c.writeIndex, c.count), c.slots[slot]);
    }
  }
}

}  // namespace
