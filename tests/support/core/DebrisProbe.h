// Reads and writes the debris state of an instance (or any state group)
// straight from and into its textures, so core tests can see where every
// piece is and put pieces where a case needs them.
#pragma once

#include <vector>

#include "fxbase/FXBase.h"
#include "support/render_fixture.h"

namespace lumentest {

// One piece, the four state texels in order.
struct Piece {
  float x = 0, y = 0, vx = 0, vy = 0;                    // stage 0
  float life = 0, grav = 0, ang = 0, spin = 0;           // stage 1
  float size = 0, seed = 0, spawned = 0, lifeScale = 0;  // stage 2
  float z = 0, vz = 0, tilt = 0, tspd = 0;               // stage 3
};

// The instance behind a test instance.
FXBase* Fx(const Instance& instance);

// The current state (the member the next frame reads and the last drawing
// read), all 96 pieces.
std::vector<Piece> ReadPieces(const fxbase::DebrisState& state);
// Overwrites the current state with `pieces` (96 of them).
void WritePieces(const fxbase::DebrisState& state, const std::vector<Piece>& pieces);

int CountLiving(const std::vector<Piece>& pieces);

}  // namespace lumentest
