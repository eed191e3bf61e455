// The frame's parameter table: what a frame reads when an effect lacks a
// standard control or names its own, without a GL context.
#include <gtest/gtest.h>

#include "fxbase/FrameParams.h"

namespace {

using namespace fxbase;

ParamList Range(std::initializer_list<std::pair<const char*, float>> params) {
  ParamList list;
  for (const auto& [name, value] : params) {
    auto p = ffglqs::ParamRange::Create(name, value, {0.f, 10.f});
    list.push_back(p);
  }
  return list;
}

TEST(FrameParams, MissingControlsReadAsTheirStandIns) {
  // An effect with none of the standard controls: stabilised, alpha keyed,
  // no reveal, and the two readings of the motion controls keep their own
  // stand-ins.
  const ParamList none;
  const FrameParams p = ReadFrameParams(none, ResolveFrameParams(none, {}));
  EXPECT_FALSE(p.Has(kParamScope));
  EXPECT_EQ(p.MaskMode(), 0.f);
  EXPECT_GE(p[kParamScope], 0.5f) << "stabilisation stays allowed";
  EXPECT_FALSE(p.RevealWanted());
  EXPECT_EQ(p[kParamRevealSens], 0.6f);
  EXPECT_EQ(p[kParamMotionSens], 0.5f);
  EXPECT_EQ(p[kParamRevealDecay], 0.92f);
  EXPECT_EQ(p[kParamMotionDecay], 0.9f);
  EXPECT_EQ(p[kParamTraceDirection], 2.f) << "a trace without a direction keeps both sides";
  EXPECT_FALSE(p.Has(kParamDelay));
}

TEST(FrameParams, ValuesComeFromTheirOwnNames) {
  struct Case {
    const char* name;
    ParamList params;
    EffectParamNames names;
    FrameParam param;
    float want;
    float maskMode;
  };
  const Case cases[] = {
      {"scope below one half keys the whole frame", Range({{"Scope", 0.f}, {"Mask_Source", 1.f}}),
       {}, kParamScope, 0.f, 2.f},
      {"luma key with a scope", Range({{"Scope", 1.f}, {"Mask_Source", 1.f}}), {}, kParamMaskSource,
       1.f, 1.f},
      {"both readings of Motion_Sens see the one control", Range({{"Motion_Sens", 0.3f}}), {},
       kParamRevealSens, 0.3f, 0.f},
      {"the effect's band by its name", Range({{"Height", 0.7f}}), {"Height", "", ""},
       kParamLowerBand, 0.7f, 0.f},
      {"an effect name not in the list", Range({{"Height", 0.7f}}), {"Band", "", ""},
       kParamLowerBand, 0.f, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameParams p = ReadFrameParams(c.params, ResolveFrameParams(c.params, c.names));
    EXPECT_FLOAT_EQ(p[c.param], c.want);
    EXPECT_EQ(p.MaskMode(), c.maskMode);
  }
}

TEST(FrameParams, KeepFollowsTheTimeStep) {
  const ParamList list = Range({{"Edge_Smooth", 1.f}});
  const FrameParams p = ReadFrameParams(list, ResolveFrameParams(list, {}));
  // 0.9 per 1/60 s, whatever the host's rate.
  EXPECT_NEAR(p.Keep(1.f / 60.f), 0.9f, 1e-6f);
  EXPECT_NEAR(p.Keep(1.f / 30.f), 0.81f, 1e-6f);
}

}  // namespace
