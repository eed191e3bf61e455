// The host parameters a frame reads, in one table: each one's name and the
// value that stands in when the effect has no parameter of that name. The
// names are looked up once, after Setup (the list never changes
// afterwards); every frame reads all values at its start, in one place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/Params.h"

namespace fxbase {

enum FrameParam : int {
  kParamMaskSource,
  kParamScope,
  kParamLumaKey,
  kParamRenderScale,
  kParamEdgeSmooth,
  kParamMotionMode,
  kParamMotion,
  kParamRevealSens,   // Motion_Sens as the reveal reads it
  kParamRevealDecay,  // Motion_Decay as the reveal reads it
  kParamMotionSens,   // Motion_Sens as the motion field reads it
  kParamMotionDecay,  // Motion_Decay as the motion field reads it
  kParamInertia,
  kParamDelay,
  kParamDebris,
  kParamMaterial,
  kParamCollide,
  kParamGround,
  kParamStudio3D,
  kParamVolume3D,
  // The effect's own, named by it before Setup (none when it names none).
  kParamLowerBand,
  kParamTraceReach,
  kParamTraceDirection,
  kFrameParamCount
};

struct FrameParamRow {
  const char* name;  // null: the effect names it
  float fallback;
};

// clang-format off
constexpr FrameParamRow kFrameParamRows[kFrameParamCount] = {
    {"Mask_Source", 0.f},   // 0 alpha
    {"Scope", 1.f},         // a missing scope counts as "Person"
    {"Luma_Key", 0.12f},
    {"Render_Scale", 0.f},  // "Auto"
    {"Edge_Smooth", 0.8f},
    {"Motion_Mode", 0.f},
    {"Motion", 1.f},
    {"Motion_Sens", 0.6f},
    {"Motion_Decay", 0.92f},
    {"Motion_Sens", 0.5f},
    {"Motion_Decay", 0.9f},
    {"Inertia", 1.f},
    {"Delay", 0.f},         // without it, the echo interval the effect set
    {"Debris", 0.f},
    {"Material", 0.f},      // "None"
    {"Collide", 1.f},
    {"Ground", 1.f},
    {"Studio_3D", 0.f},     // a missing look is off
    {"Volume_3D", 0.f},
    {nullptr, 0.f},         // the lower band
    {nullptr, 0.f},         // the side trace's reach
    {nullptr, 2.f},         // its direction: both sides
};
// clang-format on

using ParamList = std::vector<std::shared_ptr<ffglqs::Param>>;

// Where each frame parameter sits in the effect's list; -1 where it has none.
struct FrameParamIndices {
  int index[kFrameParamCount];
};

// The effect's names for its own rows (empty: none).
struct EffectParamNames {
  std::string lowerBand, traceReach, traceDirection;
};

FrameParamIndices ResolveFrameParams(const ParamList& params, const EffectParamNames& names);

// One frame's values; a missing parameter reads as its fallback.
struct FrameParams {
  float value[kFrameParamCount];
  bool present[kFrameParamCount];

  float operator[](FrameParam p) const { return value[p]; }
  bool Has(FrameParam p) const { return present[p]; }

  // Derived values more than one step reads.
  // Mask mode: 0 alpha, 1 luma key, 2 the whole frame (a Scope below 0.5).
  float MaskMode() const;
  // The share of the previous alpha the stabiliser keeps per frame, for the
  // field time step `dt`.
  float Keep(float dt) const;
  // The reveal is wanted (for effects with the standard motion controls).
  bool RevealWanted() const;
};

FrameParams ReadFrameParams(const ParamList& params, const FrameParamIndices& indices);

}  // namespace fxbase
