#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

namespace {
constexpr GLenum kFieldFormat = GL_RGBA16F;

bool Make(ffglex::FFGLFBO& target, Size s) {
  target.Release();
  return target.Initialise(s.width, s.height, kFieldFormat);
}
}  // namespace

bool FieldTargets::Allocate(Size want, bool needMotionField, bool genericInertia,
                            double& lastPhysicsTime) {
  if (want == size && mask.Exists() && blur.Exists()) return true;
  size = Size();

  if (!Make(mask, want) || !Make(blur, want)) return false;
  // The smoothed pair is not cleared: its countdown keeps the first two
  // frames from reading what it held.
  if (!Make(smoothed.member[0], want) || !Make(smoothed.member[1], want)) return false;
  smoothed.countdown = 2;

  if (needMotionField) {
    if (!CreateClearedTarget(motion.member[0], want.width, want.height, kFieldFormat) ||
        !CreateClearedTarget(motion.member[1], want.width, want.height, kFieldFormat)) {
      return false;
    }
    motion.countdown = 2;
  }

  for (int i = 0; i < 2; ++i) {
    if (!CreateClearedTarget(physics.phys[i], want.width, want.height, kFieldFormat) ||
        !CreateClearedTarget(physics.springV[i], want.width, want.height, kFieldFormat)) {
      return false;
    }
    if (!physics.both[i].Create(physics.springV[i].GetTextureHandle(),
                                physics.phys[i].GetTextureHandle())) {
      return false;
    }
    // The inertia target is always fully written before it is read.
    if (i == 0 && genericInertia && !Make(inertia, want)) return false;
  }
  physics.countdown = 2;
  lastPhysicsTime = -1.0;
  // Recorded only once the whole set exists, so a partial failure is retried
  // in full on the next frame.
  size = want;
  return true;
}

void FieldTargets::Release() {
  mask.Release();
  blur.Release();
  smoothed.Release();
  motion.Release();
  for (int i = 0; i < 2; ++i) {
    physics.phys[i].Release();
    physics.springV[i].Release();
    physics.both[i].Release();
  }
  inertia.Release();
  size = Size();
}

}  // namespace fxbase
