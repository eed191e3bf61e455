/*
 * Resolves each frame parameter's name to its position in the host's list, then reads every
 * frame's values through those positions. A row whose position is -1, or lies past the end of the
 * list, reads as its table fallback and is marked absent. Three helpers then derive values from
 * the read row.
 */
#include "fxbase/FrameParams.h"

#include <algorithm>
#include <cmath>

namespace fxbase {

namespace {
// Linear search by exact name; the first match wins on duplicates, and an empty name (an effect
// row left unnamed) always resolves to -1.
int IndexOf(const ParamList& params, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i]->GetName() == name) return int(i);
  }
  return -1;
}
}  // namespace

FrameParamIndices ResolveFrameParams(const ParamList& params, const EffectParamNames& names) {
  FrameParamIndices out{};
  for (int p = 0; p < kFrameParamCount; ++p) {
    const char* name = kFrameParamRows[p].name;
    out.index[p] = name ? IndexOf(params, name) : -1;
  }
  // These table rows have null names, so the loop above left them at -1; the effect's own names
  // replace that here.
  out.index[kParamLowerBand] = IndexOf(params, names.lowerBand);
  out.index[kParamTraceReach] = IndexOf(params, names.traceReach);
  out.index[kParamTraceDirection] = IndexOf(params, names.traceDirection);
  return out;
}

FrameParams ReadFrameParams(const ParamList& params, const FrameParamIndices& indices) {
  FrameParams out{};
  for (int p = 0; p < kFrameParamCount; ++p) {
    const int i = indices.index[p];
    out.present[p] = i >= 0 && size_t(i) < params.size();
    out.value[p] = out.present[p] ? params[size_t(i)]->GetValue() : kFrameParamRows[p].fallback;
  }
  return out;
}

float FrameParams::MaskMode() const {
  return value[kParamScope] < 0.5f ? 2.f : value[kParamMaskSource];
}

float FrameParams::Keep(float dt) const {
  return std::pow(std::max(0.f, 0.9f * value[kParamEdgeSmooth]), 60.f * dt);
}

bool FrameParams::RevealWanted() const {
  return value[kParamMotionMode] > 0.5f && value[kParamMotion] > 0.001f;
}

}  // namespace fxbase
