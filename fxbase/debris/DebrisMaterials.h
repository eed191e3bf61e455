// The ten debris materials: one row of constants each, deciding how pieces
// move (gravity, drag, pop, spin, life, size, spawning, bounce) and how they
// are drawn (shape, stretch, growth, twinkle, glow, pixel snap, flutter).
// Constant data and pure functions; no GL.
#pragma once

namespace fxbase {

struct DebrisMaterial {
  float g;         // gravity, uv/s^2 (negative rises; 0 <= g < 0.5: light random gravity)
  float tau;       // drag time constant of a middle-sized piece, s
  float inherit;   // share of the body velocity a new piece takes over
  float pop;       // push out along the surface normal; also the depth kick
  float spin;      // spin rate scale, rad/s; also drives the tilt tumble
  float flutA;     // flutter amplitude
  float flutW;     // flutter angular frequency
  float stretch;   // elongation along the direction of travel with speed
  float expand;    // growth over the piece's life
  float twinkle;   // brightness flicker
  float additive;  // share drawn as added light (soft cloud)
  float life;      // life time, s
  float sizeMin;   // size range, half extent in y-uv
  float sizeMax;
  float spawn;    // spawn rate factor
  float drip;     // above 0: slow downward-facing edges may drip
  float quant;    // above 0.5: pieces snap to a grid of their own size
  float turb;     // random velocity kicks
  int shape;      // drawn shape, DebrisShape
  float sizeBy;   // violent moves: positive toward sizeMax, negative toward sizeMin
  float rest;     // restitution on body, floor and walls
  float fric;     // friction on body and floor
  float collide;  // multiplied by the Collide parameter
};

enum DebrisShape {
  kShapeChunk = 0,
  kShapePolygon = 1,
  kShapeLeaf = 2,
  kShapeDroplet = 3,
  kShapeCloud = 4,
  kShapeLightPoint = 5,
  kShapeSpark = 6,
  kShapeGrain = 7,
  kShapeDigital = 8,
};

constexpr int kDebrisMaterialCount = 10;

// Rows in the order of the Material option's labels from "Fragment" on.
// clang-format off
constexpr DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
    //  g     tau   inh  pop   spin flutA flutW stretch expand twinkle add  life sizeMin sizeMax spawn drip quant turb  shape sizeBy rest  fric collide
    {0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.0f},  // Fragment
    {4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.0f},  // Solid
    {4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.0f},  // Leaf Paper
    {4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},  // Water
    {4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},  // Viscous
    {-0.9f, 0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.0f},  // Gas Fire
    {0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.0f},  // Light
    {2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},  // Sparks
    {4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.0f},  // Sand Dust
    {3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.0f},  // Digital
};
// clang-format on

// The material row for a Material option value: -1 for "None" (index 0),
// index - 2 for the named materials, the effect's automatic row for "Auto"
// and any other index; rows are clamped to 0..9. The value is rounded half
// away from zero; a value that is not a number counts as "None".
int DebrisMaterialRow(float materialOption, int autoMaterial);

// Whether a frame wants the debris route: a material is chosen and the
// amount is above 0.001.
bool DebrisWanted(float materialOption, float debrisAmount);

// The seed uniform of the simulation for a frame counter.
float DebrisSeed(unsigned long long frameCounter);

// Particle time after one more step: wraps at 4096 s so the shaders keep
// their precision.
float AdvanceParticleTime(float ptime, float dt);

// Width / height of the debris size; 1.7778 when the height is not positive.
float DebrisAspect(int width, int height);

}  // namespace fxbase
