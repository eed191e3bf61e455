// The debris material table and the pure helpers around it: which row a
// Material option value selects, when a frame wants debris, the seed, the
// particle clock and the tile grid of the drawing pass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fxbase/debris/DebrisDrawing.h"
#include "fxbase/debris/DebrisMaterials.h"

namespace {

using fxbase::kDebrisMaterials;

constexpr int kLight = 6;  // MIRA_LumenDrifter's automatic material

TEST(DebrisMaterials, OptionSelectsRow) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float option;
    int row;
  };
  const Case cases[] = {
      {0.f, -1},     {0.49f, -1},     {-0.49f, -1},    {kNaN, -1},                       // "None"
      {1.f, kLight}, {1.49f, kLight}, {-0.5f, kLight}, {-7.f, kLight}, {-kInf, kLight},  // "Auto"
      {1.5f, 0},     {2.f, 0},        {2.49f, 0},      {3.f, 1},       {7.f, 5},
      {8.f, 6},      {9.f, 7},        {11.f, 9},       {11.4f, 9},     {12.f, 9},
      {1e9f, 9},     {kInf, 9},  // clamped to the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Material " + std::to_string(c.option));
    EXPECT_EQ(fxbase::DebrisMaterialRow(c.option, kLight), c.row);
  }
  // "Auto" follows the effect's own material.
  EXPECT_EQ(fxbase::DebrisMaterialRow(1.f, 2), 2);
}

TEST(DebrisMaterials, DebrisWantedNeedsMaterialAndAmount) {
  EXPECT_FALSE(fxbase::DebrisWanted(0.f, 1.f));  // "None" whatever the amount
  EXPECT_FALSE(fxbase::DebrisWanted(9.f, 0.001f));
  EXPECT_FALSE(fxbase::DebrisWanted(9.f, 0.f));
  EXPECT_TRUE(fxbase::DebrisWanted(9.f, 0.0011f));
  EXPECT_TRUE(fxbase::DebrisWanted(1.f, 0.35f));
}

TEST(DebrisMaterials, TableKeepsTheShadersFinite) {
  // The simulation and drawing divide by tau, life and the size range, and
  // every shape kind must be one the drawing pass knows.
  for (int row = 0; row < fxbase::kDebrisMaterialCount; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const fxbase::DebrisMaterial& m = kDebrisMaterials[row];
    EXPECT_GT(m.tau, 0.f);
    EXPECT_GT(m.life, 0.f);
    EXPECT_GT(m.sizeMin, 0.f);
    EXPECT_LT(m.sizeMin, m.sizeMax);
    EXPECT_GE(m.shape, fxbase::kShapeChunk);
    EXPECT_LE(m.shape, fxbase::kShapeDigital);
  }
  // Behaviour the materials are named for.
  EXPECT_EQ(kDebrisMaterials[kLight].collide, 0.f) << "Light never collides";
  EXPECT_LT(kDebrisMaterials[5].g, 0.f) << "Gas Fire rises";
  for (int row = 0; row < fxbase::kDebrisMaterialCount; ++row) {
    EXPECT_EQ(kDebrisMaterials[row].drip > 0.f, row == 3 || row == 4)
        << "only Water and Viscous drip";
    EXPECT_EQ(kDebrisMaterials[row].quant > 0.5f, row == 9) << "only Digital snaps to a grid";
  }
}

TEST(DebrisMaterials, SeedClockAndAspect) {
  EXPECT_FLOAT_EQ(fxbase::DebrisSeed(1), 1.61803f);
  EXPECT_FLOAT_EQ(fxbase::DebrisSeed(9973), 1.f);
  EXPECT_FLOAT_EQ(fxbase::DebrisSeed(9974ull + 9973ull * 1000000ull), 1.61803f);
  EXPECT_FLOAT_EQ(fxbase::AdvanceParticleTime(1.f, 0.25f), 1.25f);
  EXPECT_NEAR(fxbase::AdvanceParticleTime(4095.99f, 0.02f), 0.01f, 1e-3f);
  EXPECT_FLOAT_EQ(fxbase::DebrisAspect(320, 180), 320.f / 180.f);
  EXPECT_FLOAT_EQ(fxbase::DebrisAspect(320, 0), 1.7778f);
}

TEST(DebrisMaterials, TileGridCoversTheViewport) {
  struct Case {
    int w, h, tx, ty, bx, by;
  };
  // 8 x 8 pixels a tile, 4 x 4 tiles a block of the first level.
  const Case cases[] = {{1280, 720, 160, 90, 40, 23}, {1281, 721, 161, 91, 41, 23},
                        {7, 1, 1, 1, 1, 1},           {0, 0, 1, 1, 1, 1},
                        {-5, 9, 1, 2, 1, 1},          {64, 33, 8, 5, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const fxbase::Size t = fxbase::DebrisTileCount(c.w, c.h);
    EXPECT_EQ(t.width, c.tx);
    EXPECT_EQ(t.height, c.ty);
    const fxbase::Size b = fxbase::DebrisBlockCount(t);
    EXPECT_EQ(b.width, c.bx);
    EXPECT_EQ(b.height, c.by);
  }
}

}  // namespace
