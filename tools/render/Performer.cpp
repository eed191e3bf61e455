#include "Performer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumenrender {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Walk: a sine path across the frame and back.
constexpr double kWalkPeriod = 10.0;   // seconds for across and back
constexpr double kWalkPhase = -0.6;    // start left of centre, walking right
constexpr double kStrideCycle = 0.24;  // distance walked per full gait cycle (two steps)
constexpr double kStanceShare = 0.6;   // share of the cycle a foot is planted
// Hops: a sudden sideways step every kHopEvery seconds, alternating out and back.
constexpr double kHopFirst = 0.9;
constexpr double kHopEvery = 2.5;
constexpr double kHopTime = 0.1;
constexpr double kHopDistance = 0.08;
// Waving: the right arm goes up for part of every kWavePeriod seconds.
constexpr double kWavePeriod = 5.0;
constexpr double kWaveHz = 2.0;
// Every kShowCycle seconds the walk comes to a halt for a while (slowing
// down and starting again over kWalkRamp seconds). Standing, the left arm
// flings out sideways twice, fast, then is held up and lowered slowly: a
// slow edge facing down, the kind that drips.
constexpr double kShowCycle = 10.0;
constexpr double kWalkStop = 1.2;  // the walk starts slowing down
constexpr double kWalkGo = 6.0;    // the walk starts again
constexpr double kWalkRamp = 0.4;
constexpr double kFlingStart = 1.6;
constexpr double kFlingTime = 0.25;  // each move out or back
constexpr double kLowerStart = 2.5;
constexpr double kLowerTime = 3.6;  // about 0.08 picture heights a second at the wrist
constexpr double kArmLift = 1.15;   // radians above the arm's rest angle

// Body measures (picture heights).
constexpr double kGroundAnkleY = 0.075;
constexpr double kThigh = 0.19, kShin = 0.19;
constexpr double kUpperArm = 0.14, kForearm = 0.13;
constexpr double kHipHalfWidth = 0.045, kShoulderHalfWidth = 0.09;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
double Mix(double a, double b, double t) { return a + (b - a) * t; }
double Fract(double v) { return v - std::floor(v); }

// Integral of the smoothstep 3x^2 - 2x^3 from 0 to x (0 <= x <= 1).
double SmoothIntegral(double x) {
  x = Clamp01(x);
  return x * x * x - 0.5 * x * x * x * x;
}

// How fast the walk runs at time t (0 standing, 1 walking), and how long it
// has run in all: the walk's own clock, which stands still while the arm
// moves.
double WalkRate(double t) {
  const double r = t - kShowCycle * std::floor(t / kShowCycle);
  if (r < kWalkStop) return 1;
  if (r < kWalkGo) return 1 - Smooth(kWalkStop, kWalkStop + kWalkRamp, r);
  return Smooth(kWalkGo, kWalkGo + kWalkRamp, r);
}
double WalkClock(double t) {
  const double cycles = std::floor(t / kShowCycle);
  const double r = t - kShowCycle * cycles;
  const double perCycle = kShowCycle - (kWalkGo - kWalkStop);  // the ramps give back half each
  double walked = std::min(r, kWalkStop);
  if (r > kWalkStop) {
    const double u = std::min(r - kWalkStop, kWalkRamp);
    walked += u - kWalkRamp * SmoothIntegral(u / kWalkRamp);
  }
  if (r > kWalkGo) walked += kWalkRamp * SmoothIntegral((r - kWalkGo) / kWalkRamp);
  if (r > kWalkGo + kWalkRamp) walked += r - kWalkGo - kWalkRamp;
  return cycles * perCycle + walked;
}

// The left arm's lift above its rest angle at time t: out, half back, out
// again (fast), held, then lowered at an even, slow pace.
double LeftArmLift(double t) {
  const double r = t - kShowCycle * std::floor(t / kShowCycle);
  const double f = kFlingStart, d = kFlingTime;
  if (r < f) return 0;
  if (r < f + d) return kArmLift * Smooth(f, f + d, r);
  if (r < f + 2 * d) return kArmLift * (1 - 0.65 * Smooth(f + d, f + 2 * d, r));
  if (r < f + 3 * d) return kArmLift * (0.35 + 0.65 * Smooth(f + 2 * d, f + 3 * d, r));
  if (r < kLowerStart) return kArmLift;
  return kArmLift * std::max(0.0, 1 - (r - kLowerStart) / kLowerTime);
}

// Direction of a limb at angle `theta` from straight down, positive away from
// the body on the given side (-1 left, +1 right).
Vec2 LimbDir(double theta, double side) { return {side * std::sin(theta), -std::cos(theta)}; }

// Knee between hip and ankle for two equal-length bones, bent outwards.
Vec2 Knee(Vec2 hip, Vec2& ankle, double side) {
  Vec2 d = ankle - hip;
  double len = Length(d);
  const double reach = kThigh + kShin - 1e-4;
  if (len > reach) {  // out of reach: straighten the leg and pull the ankle in
    ankle = hip + d * (reach / len);
    d = ankle - hip;
    len = reach;
  }
  const Vec2 mid = hip + d * 0.5;
  const double h = std::sqrt(std::max(0.0, kThigh * kThigh - 0.25 * len * len));
  Vec2 perp{-d.y / len, d.x / len};
  if (perp.x * side < 0) perp = perp * -1.0;
  return mid + perp * h;
}

// Offset of a foot from its hip joint along x, and its lift, for gait phase u.
void Foot(double u, double liftScale, double* offset, double* lift) {
  const double half = 0.5 * kStanceShare * kStrideCycle;
  if (u < kStanceShare) {  // planted: the body moves over it
    *offset = half - u * kStrideCycle;
    *lift = 0;
  } else {  // swinging to the next plant
    const double s = (u - kStanceShare) / (1 - kStanceShare);
    *offset = -half + 2 * half * s * s * (3 - 2 * s);
    *lift = 0.035 * std::sin(kPi * s) * liftScale;
  }
}

// ---- distance functions (negative inside)

double Capsule(Vec2 p, Vec2 a, Vec2 b, double ra, double rb) {
  const Vec2 ab = b - a;
  const double l2 = Dot(ab, ab);
  const double t = l2 > 0 ? Clamp01(Dot(p - a, ab) / l2) : 0.0;
  return Length(p - (a + ab * t)) - Mix(ra, rb, t);
}

double Ellipse(Vec2 p, Vec2 c, double rx, double ry) {
  const Vec2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
  return (Length(q) - 1.0) * std::min(rx, ry);
}

double SmoothMin(double a, double b, double k) {
  const double h = Clamp01(0.5 + 0.5 * (b - a) / k);
  return Mix(b, a, h) - k * h * (1 - h);
}

// ---- surface texture

uint32_t Hash(int32_t x, int32_t y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double ValueNoise(double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  auto v = [&](int32_t dx, int32_t dy) { return (Hash(ix + dx, iy + dy) & 0xFFFF) / 65535.0; };
  return Mix(Mix(v(0, 0), v(1, 0), sx), Mix(v(0, 1), v(1, 1), sx), sy);
}

enum Material { kSkin, kHair, kShirt, kPants, kShoes };

struct Rgb {
  double r, g, b;
};

}  // namespace

Performer::Performer(int width, int height, double fps)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      fps_(std::isfinite(fps) && fps > 0 ? fps : 30.0) {}

PerformerPose Performer::PoseAt(int frame) const {
  return PoseAtTime(frame / fps_, static_cast<double>(width_) / height_);
}

PerformerPose Performer::PoseAtTime(double t, double aspect) {
  if (!std::isfinite(t)) t = 0;
  if (!std::isfinite(aspect) || aspect <= 0) aspect = 16.0 / 9.0;
  PerformerPose pose;

  // Walk path and speed (for the gait's lift and bob).
  const double amplitude = std::max(0.05, 0.5 * aspect - 0.3);
  const double w = 2 * kPi / kWalkPeriod;
  const double walkT = WalkClock(t);
  const double walkX = amplitude * std::sin(w * walkT + kWalkPhase);
  const double speed = std::fabs(amplitude * w * std::cos(w * walkT + kWalkPhase)) * WalkRate(t);
  const double moving = Smooth(0.0, 0.12, speed);

  // Hops: alternate between an offset of 0 and kHopDistance.
  double hop = 0;
  if (t >= kHopFirst) {
    const int n = static_cast<int>(std::floor((t - kHopFirst) / kHopEvery));
    const double s = Clamp01((t - kHopFirst - n * kHopEvery) / kHopTime);
    const double e = s * s * (3 - 2 * s);
    hop = (n % 2 == 0) ? kHopDistance * e : kHopDistance * (1 - e);
    pose.hopLift = 0.025 * std::sin(kPi * s);
  }

  const double cx = 0.5 * aspect + walkX + hop;
  const double gait = walkX / kStrideCycle;
  const double hipY =
      kGroundAnkleY + 0.372 + 0.006 * std::cos(4 * kPi * gait) * moving + pose.hopLift;
  const double shoulderY = hipY + 0.27;

  pose.pelvis = {cx, hipY + 0.02};
  pose.chest = {cx, shoulderY - 0.05};
  pose.neckBase = {cx, shoulderY - 0.01};
  pose.neckTop = {cx + 0.003 * std::sin(2 * kPi * gait), shoulderY + 0.045};
  pose.headRadiusX = 0.052;
  pose.headRadiusY = 0.064;
  pose.headCentre = {pose.neckTop.x, pose.neckTop.y + 0.058};

  // Legs.
  for (int k = 0; k < 2; ++k) {
    const double side = k == 0 ? -1.0 : 1.0;
    pose.hipJoint[k] = {cx + side * kHipHalfWidth, hipY};
    double offset, lift;
    Foot(Fract(gait + 0.5 * k), moving, &offset, &lift);
    pose.ankle[k] = {pose.hipJoint[k].x + offset + side * 0.012,
                     kGroundAnkleY + lift + pose.hopLift * 0.6};
    pose.knee[k] = Knee(pose.hipJoint[k], pose.ankle[k], side);
    pose.toe[k] = pose.ankle[k] + Vec2{side * 0.045, -0.014};
  }

  // Arms: the left one swings a little with the gait and now and then
  // flings out and is lowered slowly; the right one waves.
  const double waveTime = Fract(t / kWavePeriod) * kWavePeriod;
  pose.wave = Smooth(0.1, 0.5, waveTime) * (1 - Smooth(3.2, 3.7, waveTime));
  for (int k = 0; k < 2; ++k) {
    const double side = k == 0 ? -1.0 : 1.0;
    const double swing = 0.18 * std::sin(2 * kPi * gait + kPi * k) * moving;
    double upper = 0.14 + swing + (k == 0 ? LeftArmLift(t) : 0.0);
    double fore = upper - 0.08;
    if (k == 1) {
      upper = Mix(upper, 2.2, pose.wave);
      fore = Mix(fore, 2.95 + 0.5 * std::sin(2 * kPi * kWaveHz * t), pose.wave);
    }
    pose.shoulder[k] = {cx + side * kShoulderHalfWidth, shoulderY - 0.015};
    pose.elbow[k] = pose.shoulder[k] + LimbDir(upper, side) * kUpperArm;
    pose.wrist[k] = pose.elbow[k] + LimbDir(fore, side) * kForearm;
  }
  return pose;
}

Image Performer::Render(int frame) const {
  const PerformerPose pose = PoseAt(frame);
  Image image(width_, height_);
  const double unit = static_cast<double>(height_);  // pixels per normalised unit
  const double px = 1.0 / unit;

  // Bounding box of the figure, to skip empty pixels.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  auto grow = [&](Vec2 p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  };
  grow(pose.headCentre);
  for (int k = 0; k < 2; ++k) {
    grow(pose.wrist[k]);
    grow(pose.elbow[k]);
    grow(pose.toe[k]);
    grow(pose.ankle[k]);
    grow(pose.shoulder[k]);
  }
  const double margin = 0.12;
  const int x0 = std::max(0, static_cast<int>(std::floor((minX - margin) * unit)));
  const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil((maxX + margin) * unit)));
  const int yTop = std::max(0, static_cast<int>(std::floor((1.0 - (maxY + margin)) * unit)));
  const int yBottom =
      std::min(height_ - 1, static_cast<int>(std::ceil((1.0 - (minY - margin)) * unit)));

  const Rgb skin{0.86, 0.66, 0.52}, hair{0.20, 0.12, 0.07}, shirt{0.82, 0.24, 0.21},
      stripe{0.96, 0.82, 0.36}, pants{0.20, 0.28, 0.50}, shoes{0.13, 0.11, 0.10},
      eyes{0.08, 0.06, 0.06};
  const double bodyX = pose.pelvis.x;

  for (int y = yTop; y <= yBottom; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const Vec2 p{(x + 0.5) * px, 1.0 - (y + 0.5) * px};

      struct Part {
        double d;
        Material m;
      };
      const Part parts[] = {
          {Ellipse(p, pose.headCentre, pose.headRadiusX, pose.headRadiusY), kSkin},
          {Capsule(p, pose.neckBase, pose.neckTop, 0.026, 0.024), kSkin},
          {Capsule(p, pose.pelvis, pose.chest, 0.068, 0.086), kShirt},
          {Capsule(p, pose.shoulder[0], pose.shoulder[1], 0.036, 0.036), kShirt},
          {Capsule(p, pose.hipJoint[0], pose.hipJoint[1], 0.058, 0.058), kPants},
          {Capsule(p, pose.shoulder[0], pose.elbow[0], 0.034, 0.029), kShirt},
          {Capsule(p, pose.shoulder[1], pose.elbow[1], 0.034, 0.029), kShirt},
          {Capsule(p, pose.elbow[0], pose.wrist[0], 0.025, 0.02), kSkin},
          {Capsule(p, pose.elbow[1], pose.wrist[1], 0.025, 0.02), kSkin},
          {Ellipse(p, pose.wrist[0], 0.024, 0.024), kSkin},
          {Ellipse(p, pose.wrist[1], 0.024, 0.024), kSkin},
          {Capsule(p, pose.hipJoint[0], pose.knee[0], 0.05, 0.038), kPants},
          {Capsule(p, pose.hipJoint[1], pose.knee[1], 0.05, 0.038), kPants},
          {Capsule(p, pose.knee[0], pose.ankle[0], 0.038, 0.026), kPants},
          {Capsule(p, pose.knee[1], pose.ankle[1], 0.038, 0.026), kPants},
          {Capsule(p, pose.ankle[0], pose.toe[0], 0.022, 0.018), kShoes},
          {Capsule(p, pose.ankle[1], pose.toe[1], 0.022, 0.018), kShoes},
      };
      double d = 1e9;
      double nearest = 1e9;
      Material material = kSkin;
      for (const Part& part : parts) {
        d = SmoothMin(d, part.d, 0.012);
        if (part.d < nearest) {
          nearest = part.d;
          material = part.m;
        }
      }
      const double alpha = Clamp01(0.5 - d * unit);  // one-pixel anti-aliased edge
      if (alpha <= 0) continue;

      // Base colour by material, in body-local coordinates so the texture moves
      // with the performer.
      const double lx = p.x - bodyX, ly = p.y;
      Rgb c = skin;
      if (material == kSkin && parts[0].d <= nearest + 1e-9) {
        const double hx = p.x - pose.headCentre.x, hy = p.y - pose.headCentre.y;
        if (hy > 0.018 - 0.15 * std::fabs(hx) || (std::fabs(hx) > 0.04 && hy > -0.03)) c = hair;
        if (Ellipse(p, pose.headCentre + Vec2{-0.019, 0.004}, 0.0075, 0.006) < 0 ||
            Ellipse(p, pose.headCentre + Vec2{0.019, 0.004}, 0.0075, 0.006) < 0)
          c = eyes;
      } else if (material == kShirt) {
        const double band = Smooth(0.35, 0.65, std::fabs(Fract(ly * 16.0) - 0.5) * 2);
        c = {Mix(shirt.r, stripe.r, band * 0.6), Mix(shirt.g, stripe.g, band * 0.6),
             Mix(shirt.b, stripe.b, band * 0.6)};
      } else if (material == kPants) {
        c = pants;
      } else if (material == kShoes) {
        c = shoes;
      }

      // Rounded shading towards the silhouette's edge, plus fine grain.
      const double depth = Clamp01(-nearest / 0.035);
      const double shade = 0.62 + 0.38 * std::sqrt(depth) + 0.05 * (p.y - 0.5);
      const double grain = 0.88 + 0.24 * (0.6 * ValueNoise(lx * 140, ly * 140) +
                                          0.4 * ValueNoise(lx * 37 + 11, ly * 37));
      const double k = shade * grain;

      uint8_t* out = image.Pixel(x, y);
      const double rgb[3] = {c.r * k, c.g * k, c.b * k};
      for (int i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(std::lround(Clamp01(rgb[i]) * alpha * 255.0));
      out[3] = static_cast<uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return image;
}

}  // namespace lumenrender
