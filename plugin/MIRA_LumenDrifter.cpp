#include "plugin/MIRA_LumenDrifter.h"

#include "EffectText.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

struct RangedParam {
  const char* name;
  float defaultValue;
  float min;
  float max;
};

constexpr RangedParam kRanged[] = {
    {"Warmth", 0.65f, 0.f, 1.f}, {"Flow", 1.f, 0.f, 3.f},    {"Strands", 70.f, 20.f, 200.f},
    {"Reach", 0.65f, 0.1f, 1.f}, {"Rainbow", 1.f, 0.f, 1.f}, {"Glow", 0.8f, 0.f, 1.f},
    {"Dark", 0.8f, 0.f, 1.f},    {"Beams", 0.7f, 0.f, 1.f},  {"Wrap", 0.7f, 0.f, 1.f},
    {"Height", 0.55f, 0.f, 1.f}, {"Stars", 0.5f, 0.f, 1.f},  {"Volume_3D", 0.f, 0.f, 1.f},
    {"Mix", 1.f, 0.f, 1.f},
};

}  // namespace

MIRA_LumenDrifter::MIRA_LumenDrifter() {
  AddParam(ParamOption::Create("Direction", {{"Right", 0.f}, {"Left", 0.f}, {"Both", 0.f}}, 0));
  for (const RangedParam& p : kRanged) {
    AddParam(ParamRange::Create(p.name, p.defaultValue, {p.min, p.max}));
  }
  std::string body;
  body.reserve(effecttext::mira_helpers.size() +
               effecttext::lumen_drifter.size());
  body.append(effecttext::mira_helpers);
  body.append(effecttext::lumen_drifter);
  // Below the shoulder band (Height - 0.18) the streams, wrap, glow and rim
  // are zero: those rows get a program without them.
  SetLowerBand("Height", -0.18f);
  // The streams come from a trace of 13 steps of Reach x 0.7 / 12 to either
  // side; where none can meet the body on a kept side, a program without
  // the trace, the streams and the beams draws.
  SetSideTrace("Reach", 0.7f, 12, "Direction");
  Setup(body, /*make3D=*/1, /*autoMaterial=*/6, /*maskPreset=*/0);
}
