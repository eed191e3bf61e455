#include "fxbase/debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

namespace fxbase {

namespace {
// Option index 0 is "None", 1 "Auto", 2 the first named material.
constexpr long kFirstNamedIndex = 2;
}  // namespace

int DebrisMaterialRow(float materialOption, int autoMaterial) {
  if (std::isnan(materialOption)) return -1;
  // Far beyond any label; keeps lroundf defined for huge values.
  const long index = std::lround(std::clamp(materialOption, -1e6f, 1e6f));
  if (index == 0) return -1;
  const long row = index >= kFirstNamedIndex ? index - kFirstNamedIndex : autoMaterial;
  return int(std::clamp(row, 0L, long(kDebrisMaterialCount - 1)));
}

bool DebrisWanted(float materialOption, float debrisAmount) {
  return DebrisMaterialRow(materialOption, 0) >= 0 && debrisAmount > 0.001f;
}

float DebrisSeed(unsigned long long frameCounter) {
  return float(frameCounter % 9973ull) * 0.61803f + 1.f;
}

float AdvanceParticleTime(float ptime, float dt) { return std::fmod(ptime + dt, 4096.f); }

float DebrisAspect(int width, int height) {
  return height > 0 ? float(width) / float(height) : 1.7778f;
}

}  // namespace fxbase
