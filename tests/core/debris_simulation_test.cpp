// The debris simulation as it runs inside an instance, read back from (and
// where a case needs it, written into) the instance's state textures: where
// pieces are born, how they move, what they hit, that drag and gravity are
// integrated exactly, that the state freezes while debris is off and
// survives a release of the GL resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ffgl/Plugin.h"
#include "fxbase/TargetPool.h"
#include "support/core/DebrisProbe.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;
using lumentest::Piece;

namespace {

// Material option indices.
constexpr float kFragment = 2, kSolid = 3, kWater = 5, kGasFire = 7, kLight = 8, kSparks = 9;

constexpr int kW = 160, kH = 90;
constexpr float kAspect = float(kW) / kH;

const char* const kMaterialNames[] = {"None",       "Auto",   "Fragment",  "Solid",
                                      "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                      "Light",      "Sparks", "Sand Dust", "Digital"};

// The block performer, 40 x 70 pixels standing on the bottom edge, its left
// side at x0.
Image BlockAt(int x0) { return lumentest::PerformerBlock(kW, kH, x0, 0, x0 + 40, 70); }

class DebrisSimulation : public lumentest::RenderTest {
 protected:
  void SetUp() override { SetUpWithLibrary(lumentest::InProcessPlugin()); }

  std::unique_ptr<lumentest::Instance> WithDebris(float material, float collide = 1.f) {
    auto instance = Instantiate(kW, kH);
    instance->Set("Material", material);
    instance->Set("Debris", 1.f);
    instance->Set("Collide", collide);
    return instance;
  }
  static const fxbase::DebrisState& State(const lumentest::Instance& instance) {
    return lumentest::Fx(instance)->Pieces().State();
  }
  static std::vector<Piece> Pieces(const lumentest::Instance& instance) {
    return lumentest::ReadPieces(State(instance));
  }
};

TEST_F(DebrisSimulation, StillPerformerThrowsNothing) {
  // No motion, no body velocity: no piece is born, not even a drip.
  const auto still = lumentest::MakeTexture(BlockAt(60));
  HostFramebuffer fb(kW, kH);
  for (int option = 1; option <= 11; ++option) {
    SCOPED_TRACE(kMaterialNames[option]);
    auto instance = WithDebris(float(option));
    instance->Frames(12, still.get(), fb);
    EXPECT_EQ(lumentest::Fx(*instance)->Pieces().FrameCounter(), 12u)
        << "debris did not run every frame";
    EXPECT_EQ(lumentest::CountLiving(Pieces(*instance)), 0);
  }
}

TEST_F(DebrisSimulation, SidewaysMoveThrowsPiecesFromTheMovingEdge) {
  // The block stands still for four frames, then moves right by 2 pixels a
  // frame (0.75 uv/s). Within a few frames pieces are born on its outline;
  // they take the body's velocity along and then fall, or rise for Gas Fire.
  struct Case {
    float material;
    float gravitySign;
  };
  const Case cases[] = {{kSolid, 1.f}, {kGasFire, -1.f}, {kSparks, 1.f}};
  HostFramebuffer fb(kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(kMaterialNames[int(c.material)]);
    auto instance = WithDebris(c.material, 0.f);  // no contacts: free flight
    int x0 = 40;
    for (int f = 0; f < 4; ++f) instance->Frame(lumentest::MakeTexture(BlockAt(x0)).get(), fb);
    int bornAt = -1;
    std::vector<Piece> born;
    for (int f = 0; f < 8 && bornAt < 0; ++f) {
      x0 += 2;
      ASSERT_TRUE(instance->Frame(lumentest::MakeTexture(BlockAt(x0)).get(), fb).ok());
      for (const Piece& p : Pieces(*instance))
        if (p.spawned > 0.5f) born.push_back(p);
      if (!born.empty()) bornAt = f;
    }
    ASSERT_GE(bornAt, 0) << "no piece was born within 8 frames of moving";
    // Born on the outline (left, right or top side), solid and moving right.
    const float left = x0 / float(kW), right = (x0 + 40) / float(kW), top = 70.f / kH;
    float sumVx = 0.f;
    for (const Piece& p : born) {
      const float toSide = std::min(std::fabs(p.x - left), std::fabs(p.x - right)) * kAspect;
      const float toTop = std::fabs(p.y - top);
      EXPECT_LT(std::min(toSide, toTop), 0.08f)
          << "born at " << p.x << ", " << p.y << " away from the outline";
      EXPECT_EQ(p.life, 1.f);
      EXPECT_GT(p.size, 0.f);
      sumVx += p.vx;
    }
    EXPECT_GT(sumVx / born.size(), 0.1f) << "newborn pieces do not move with the body";

    // Gravity pulls them down (Gas Fire up): over a tenth of a second the
    // pieces in flight gain speed downward (upward) on average.
    std::vector<Piece> before = Pieces(*instance);
    for (int f = 0; f < 6; ++f) {
      x0 += 2;
      instance->Frame(lumentest::MakeTexture(BlockAt(x0)).get(), fb);
    }
    const std::vector<Piece> after = Pieces(*instance);
    int followed = 0;
    float gained = 0.f;
    for (int i = 0; i < fxbase::kDebrisPieces; ++i) {
      const Piece &a = before[i], &b = after[i];
      if (a.life <= 0.f || b.life <= 0.f || b.life >= a.life) continue;  // dead, or born again
      ++followed;
      EXPECT_GT(a.grav * c.gravitySign, 0.f) << "piece " << i;
      gained += (a.vy - b.vy) * c.gravitySign;
    }
    ASSERT_GT(followed, 0);
    EXPECT_GT(gained / followed, 0.f);
  }
}

TEST_F(DebrisSimulation, SlowDownwardEdgeDripsWhereTheMaterialDrips) {
  // A block hanging from the top is lowered by one pixel every other frame
  // at 15 frames a second: its bottom edge moves (the motion field sees it)
  // but far too slowly to throw anything. Water drips from it: pieces born
  // falling at exactly 0.05 uv/s, at the body's depth. Fragment throws nothing.
  constexpr int w = 320, h = 180;
  auto lowered = [&](int step) {
    const int bottom = 110 - step / 2;
    return lumentest::MakeTexture(lumentest::PerformerBlock(w, h, 120, bottom, 200, h));
  };
  HostFramebuffer fb(w, h);
  for (const float material : {kWater, kFragment}) {
    SCOPED_TRACE(kMaterialNames[int(material)]);
    auto instance = Instantiate(w, h);
    instance->Set("Material", material);
    instance->Set("Debris", 1.f);
    std::vector<Piece> born;
    for (int step = 0; step < 40; ++step) {
      instance->SkipFrames(3);  // 1/15 s a frame
      ASSERT_TRUE(instance->Frame(lowered(step).get(), fb).ok());
      for (const Piece& p : lumentest::ReadPieces(lumentest::Fx(*instance)->Pieces().State()))
        if (p.spawned > 0.5f) born.push_back(p);
    }
    if (material == kFragment) {
      EXPECT_TRUE(born.empty()) << born.size() << " pieces thrown by a slow move";
      continue;
    }
    ASSERT_FALSE(born.empty()) << "no drip";
    for (const Piece& p : born) {
      EXPECT_EQ(p.vx, 0.f);
      EXPECT_EQ(p.vy, -0.05f);
      EXPECT_EQ(p.z, 0.f);
      EXPECT_EQ(p.vz, 0.f);
      EXPECT_LT(p.y, 115.f / h) << "a drip above the bottom edge";
    }
  }
}

TEST_F(DebrisSimulation, ContactsWithBodyFloorAndWalls) {
  // Three pieces placed by hand next to a still block: one falling onto the
  // floor, one flying out through the right wall, one flying into the
  // block's left side. With contacts they land, bounce back and are turned
  // away; Collide 0 and the Light material (which never collides) let all
  // three pass; Ground 0 lets only the floor piece through.
  const auto still = lumentest::MakeTexture(BlockAt(60));  // uv x 0.375 .. 0.625
  struct Case {
    const char* name;
    float material, collide, ground;
    bool floor, wall, body;
  };
  const Case cases[] = {
      {"Fragment", kFragment, 1.f, 1.f, true, true, true},
      {"Fragment, Collide 0", kFragment, 0.f, 1.f, false, false, false},
      {"Fragment, Ground 0", kFragment, 1.f, 0.f, false, true, true},
      {"Light", kLight, 1.f, 1.f, false, false, false},
  };
  HostFramebuffer fb(kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = WithDebris(c.material, c.collide);
    instance->Set("Ground", c.ground);
    instance->Frames(6, still.get(), fb);
    std::vector<Piece> pieces(fxbase::kDebrisPieces);
    for (Piece& p : pieces) {
      p.life = 0.5f, p.grav = 4.9f, p.size = 0.02f, p.lifeScale = 1.f, p.seed = 10.f;
    }
    Piece &floor = pieces[0], &wall = pieces[1], &body = pieces[2];
    floor.x = 0.15f, floor.y = 0.02f, floor.vy = -0.5f;
    wall.x = 1.005f, wall.y = 0.6f, wall.vx = 0.5f, wall.grav = 0.f;
    body.x = 0.39f, body.y = 0.5f, body.vx = 0.5f, body.grav = 0.f;
    for (Piece& p : pieces)
      if (p.x == 0.f) p.life = 0.f;  // the rest stay dead
    lumentest::WritePieces(State(*instance), pieces);
    ASSERT_TRUE(instance->Frame(still.get(), fb).ok());
    const std::vector<Piece> out = Pieces(*instance);
    const float floorY = 0.03f + 0.5f * floor.size;
    if (c.floor) {
      EXPECT_EQ(out[0].y, floorY);
      EXPECT_GE(out[0].vy, 0.f);
    } else {
      EXPECT_LT(out[0].y, floorY - 0.005f);
      EXPECT_LT(out[0].vy, 0.f);
    }
    if (c.wall) {
      EXPECT_EQ(out[1].x, 1.f);
      EXPECT_LT(out[1].vx, 0.f);
    } else {
      EXPECT_GT(out[1].x, 1.01f);
      EXPECT_GT(out[1].vx, 0.f);
    }
    if (c.body) {
      EXPECT_LT(out[2].vx, 0.f) << "not turned away by the body";
      // Free flight would have carried it 0.008 further in.
      EXPECT_LT(out[2].x, body.x + 0.004f) << "not pushed out of the body";
    } else {
      EXPECT_GT(out[2].vx, 0.4f);
      EXPECT_GT(out[2].x, body.x);
    }
  }
}

TEST_F(DebrisSimulation, PieceOnTheFloorSettlesAndLiesFlat) {
  const auto still = lumentest::MakeTexture(BlockAt(100));
  HostFramebuffer fb(kW, kH);
  auto instance = WithDebris(kFragment);
  instance->Frames(4, still.get(), fb);
  std::vector<Piece> pieces(fxbase::kDebrisPieces);
  Piece& p = pieces[7];
  p.x = 0.2f, p.y = 0.15f, p.vx = 0.3f, p.vy = -0.4f;
  p.life = 1.f, p.grav = 4.9f, p.spin = 3.f, p.size = 0.02f, p.seed = 5.f, p.lifeScale = 1.4f;
  p.tilt = 1.f, p.tspd = 2.f;
  lumentest::WritePieces(State(*instance), pieces);
  instance->Frames(60, still.get(), fb);
  const Piece q = Pieces(*instance)[7];
  ASSERT_GT(q.life, 0.f);
  EXPECT_EQ(q.y, 0.03f + 0.5f * p.size);
  EXPECT_EQ(q.vy, 0.f);
  EXPECT_LT(std::fabs(q.vx), 1e-3f) << "still sliding";
  const float fromFlat = std::fabs(q.tilt - std::round(q.tilt / 3.14159f) * 3.14159f);
  EXPECT_LT(fromFlat, 0.01f) << "tilt " << q.tilt;
}

TEST_F(DebrisSimulation, DragAndGravityAreExactForAnyStep) {
  // Two steps of 1/60 s and one of 1/30 s end in the same place, for light
  // and heavy pieces, rising and falling, fast and slow. (Explicit Euler
  // steps would differ by about 1e-3 here.)
  HostFramebuffer fb(kW, kH);
  const auto empty = lumentest::MakeTexture(Image(kW, kH));  // no body: nothing is born
  auto twoSteps = WithDebris(kFragment, 0.f);
  auto oneStep = WithDebris(kFragment, 0.f);
  ASSERT_TRUE(twoSteps->Frame(empty.get(), fb).ok());
  ASSERT_TRUE(oneStep->Frame(empty.get(), fb).ok());
  std::vector<Piece> pieces(fxbase::kDebrisPieces);
  for (int i = 0; i < 8; ++i) {
    Piece& p = pieces[i];
    p.x = 0.2f + 0.08f * i, p.y = 0.5f + 0.03f * i;
    p.vx = 0.4f - 0.1f * i, p.vy = i % 2 ? 1.2f : -0.3f;
    p.life = 0.9f, p.grav = i < 4 ? 4.9f : -0.9f, p.size = 0.005f + 0.01f * i, p.lifeScale = 1.f;
  }
  lumentest::WritePieces(State(*twoSteps), pieces);
  lumentest::WritePieces(State(*oneStep), pieces);
  twoSteps->Frames(2, empty.get(), fb);  // host times 1/60 and 2/60
  oneStep->SkipFrames(1);
  ASSERT_TRUE(oneStep->Frame(empty.get(), fb).ok());  // host time 2/60
  const std::vector<Piece> a = Pieces(*twoSteps), b = Pieces(*oneStep);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    EXPECT_GT(std::fabs(a[i].y - pieces[i].y), 0.005f) << "the piece did not move";
    EXPECT_NEAR(a[i].x, b[i].x, 2e-6f);
    EXPECT_NEAR(a[i].y, b[i].y, 2e-6f);
    EXPECT_NEAR(a[i].vx, b[i].vx, 2e-6f);
    EXPECT_NEAR(a[i].vy, b[i].vy, 2e-6f);
    EXPECT_NEAR(a[i].life, b[i].life, 2e-6f);
  }
}

TEST_F(DebrisSimulation, DebrisOffFreezesTheStateAndOnContinuesIt) {
  HostFramebuffer fb(kW, kH);
  auto instance = WithDebris(kFragment, 0.f);
  int x0 = 30;
  auto next = [&] {
    x0 += 2;
    return lumentest::MakeTexture(BlockAt(x0));
  };
  for (int f = 0; f < 12; ++f) instance->Frame(next().get(), fb);
  const fxbase::Debris& debris = lumentest::Fx(*instance)->Pieces();
  const std::vector<Piece> frozen = Pieces(*instance);
  ASSERT_GT(lumentest::CountLiving(frozen), 0);
  const unsigned long long counter = debris.FrameCounter();
  const float ptime = debris.ParticleTime();

  struct Off {
    const char* name;
    float material, amount;
  };
  for (const Off& off : {Off{"Debris 0.001", kFragment, 0.001f}, Off{"Material None", 0.f, 1.f}}) {
    SCOPED_TRACE(off.name);
    instance->Set("Material", off.material);
    instance->Set("Debris", off.amount);
    for (int f = 0; f < 3; ++f) instance->Frame(next().get(), fb);
    const std::vector<Piece> now = Pieces(*instance);
    EXPECT_EQ(std::memcmp(now.data(), frozen.data(), now.size() * sizeof(Piece)), 0)
        << "the state changed";
    EXPECT_EQ(debris.FrameCounter(), counter);
    EXPECT_EQ(debris.ParticleTime(), ptime);
  }

  // On again: one step on from the frozen state (each piece's life goes
  // down by exactly one step of its own).
  instance->Set("Material", kFragment);
  instance->Set("Debris", 1.f);
  ASSERT_TRUE(instance->Frame(next().get(), fb).ok());
  EXPECT_EQ(debris.FrameCounter(), counter + 1);
  EXPECT_NEAR(debris.ParticleTime(), ptime + 1.f / 60.f, 1e-5f);
  const std::vector<Piece> resumed = Pieces(*instance);
  const float life = fxbase::kDebrisMaterials[0].life;
  int continued = 0;
  for (int i = 0; i < fxbase::kDebrisPieces; ++i) {
    if (frozen[i].life <= 0.f || resumed[i].life <= 0.f) continue;
    ++continued;
    EXPECT_NEAR(resumed[i].life, frozen[i].life - (1.f / 60.f) / (life * frozen[i].lifeScale),
                1e-5f);
    EXPECT_NEAR(resumed[i].x, frozen[i].x + frozen[i].vx / 60.f, 0.01f);
  }
  EXPECT_GT(continued, 0);
}

}  // namespace
