// The debris state and the atlas: four ping-pong pairs of 96 x 1 float
// textures (one texel per piece) and a pair of 384 x 256 atlases with one
// 32 x 32 tile per piece, all stepping behind one pair index.
#pragma once

#include "fxbase/RenderTargets.h"

namespace fxbase {

constexpr int kDebrisPieces = 96;

struct DebrisState : PingPongGroup<5> {
  static constexpr int kStageCount = 4;  // members 0..3: the state stages
  static constexpr int kAtlas = 4;       // member 4: the atlas
  static constexpr int kAtlasWidth = 384;
  static constexpr int kAtlasHeight = 256;

  // Creates all ten textures, cleared to transparent black: the first member
  // of every stage, the first atlas, then the second of each in the same
  // order. On any failure releases all ten and answers false, so that the
  // next attempt starts over.
  bool Create();
};

}  // namespace fxbase
