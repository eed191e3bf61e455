/*
 * Allocates both sides of the four 96 x 1 RGBA32F state stages and the 384 x 256 RGBA8 atlas, then
 * clears every target.
 */
#include "fxbase/debris/DebrisState.h"

namespace fxbase {

bool DebrisState::Create() {
  // Releasing first lets a repeated Create start from nothing.
  Release();
  for (int side = 0; side < 2; ++side) {
    for (int m = 0; m < kStageCount; ++m) {
      if (!target[m][side].Initialise(kDebrisPieces, 1, GL_RGBA32F)) {
        Release();
        return false;
      }
    }
    if (!target[kAtlas][side].Initialise(kAtlasWidth, kAtlasHeight, GL_RGBA8)) {
      Release();
      return false;
    }
  }
  for (auto& member : target) {
    ClearTarget(member[0]);
    ClearTarget(member[1]);
  }
  return true;
}

}  // namespace fxbase
