#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

namespace {
constexpr GLenum kFieldFormat = GL_RGBA16F;

bool Make(ffglex::FFGLFBO& target, Size s, GLenum format = kFieldFormat) {
  target.Release();
  return target.Initialise(s.width, s.height, format);
}
}  // namespace

bool FieldTargets::Allocate(Size want, bool needMotionField, bool genericInertia,
                            double& lastPhysicsTime) {
  if (want == size && mask.Exists() && blur.Exists()) return true;
  size = Size();

  if (!Make(mask, want) || !Make(blur, want)) return false;
  if (needMotionField) {
    if (!CreateMember(motion, 0, want.width, want.height, kFieldFormat, true)) return false;
    motion.Restart();
  }
  // Written in full, with mask and blur, before they are read.
  if (!Make(maskTaps, want, GL_RG16F) || !Make(blurTaps, want, GL_RG16F) ||
      !blurOut.Create({blur.GetTextureHandle(), blurTaps.GetTextureHandle()})) {
    return false;
  }
  for (int i = 0; i < (needMotionField ? 2 : 1); ++i) {
    const bool made =
        needMotionField ? maskOut[i].Create({mask.GetTextureHandle(), maskTaps.GetTextureHandle(),
                                             motion.target[0][i].GetTextureHandle()})
                        : maskOut[i].Create({mask.GetTextureHandle(), maskTaps.GetTextureHandle()});
    if (!made) return false;
  }
  // The smoothed pair is not cleared: its countdown keeps the first two
  // frames from reading what it held.
  if (!CreateMember(smoothed, 0, want.width, want.height, kFieldFormat, false)) return false;
  smoothed.Restart();
  if (!Make(smoothedSoft, want, GL_RG16F)) return false;
  ClearTarget(smoothedSoft);
  for (int i = 0; i < 2; ++i) {
    if (!smoothedOut[i].Create(
            {smoothed.target[0][i].GetTextureHandle(), smoothedSoft.GetTextureHandle()})) {
      return false;
    }
  }

  if (!CreateMember(physics, PhysicsPairs::kPhys, want.width, want.height, kFieldFormat, true) ||
      !CreateMember(physics, PhysicsPairs::kSpringV, want.width, want.height, kFieldFormat, true) ||
      !CreateMember(physics, PhysicsPairs::kVelocity, want.width, want.height, GL_RG16F, true)) {
    return false;
  }
  // Cleared like the physics pair it copies.
  if (!Make(displacement, want, GL_RG16F)) return false;
  ClearTarget(displacement);
  for (int i = 0; i < 2; ++i) {
    if (!physics.both[i].Create({physics.target[PhysicsPairs::kSpringV][i].GetTextureHandle(),
                                 physics.target[PhysicsPairs::kPhys][i].GetTextureHandle(),
                                 displacement.GetTextureHandle(),
                                 physics.target[PhysicsPairs::kVelocity][i].GetTextureHandle()})) {
      return false;
    }
  }
  // Written in full before the physics pass reads it.
  const Size padded{want.width + 2 * kPhysicsDerivPad, want.height + 2 * kPhysicsDerivPad};
  if (!Make(physicsDerivs, padded, GL_RGBA32F)) return false;
  // The measurement's reach: the blocks written in full before they are
  // read, the stencil cleared before it is marked.
  if (!Make(physicsBlocks, FieldBlocksFor(padded), GL_R8) ||
      !physicsStencil.Create(want.width, want.height) ||
      !physicsStencil.AttachTo(physics.both[0].Id()) ||
      !physicsStencil.AttachTo(physics.both[1].Id())) {
    return false;
  }
  // Both written in full before they are read.
  const Size blocks = MaskReachBlocksFor(want);
  if (!Make(maskOccupancy, MaskOccupancySizeFor(blocks), GL_RGBA8) || !Make(maskReach, blocks)) {
    return false;
  }
  // The inertia target is always fully written before it is read.
  if (genericInertia && !Make(inertia, want)) return false;
  // The blur's reach: the blocks written in full before they are read, the
  // stencil cleared before it is marked.
  if (!Make(blurBlocks, FieldBlocksFor(want), GL_R8) ||
      !blurStencil.Create(want.width, want.height) || !blurStencil.AttachTo(blurOut.Id()) ||
      !blurStencil.AttachTo(mask.GetGLID())) {
    return false;
  }
  // The moving region: written in full before it is read.
  if (genericInertia && !Make(movingBlocks, FieldBlocksFor(want), GL_R8)) return false;
  physics.Restart();
  lastPhysicsTime = -1.0;
  // Recorded only once the whole set exists, so a partial failure is retried
  // in full on the next frame.
  size = want;
  return true;
}

void FieldTargets::Release() {
  for (MultiTarget& out : maskOut) out.Release();
  blurOut.Release();
  mask.Release();
  blur.Release();
  maskTaps.Release();
  blurTaps.Release();
  for (MultiTarget& out : smoothedOut) out.Release();
  smoothed.Release();
  smoothedSoft.Release();
  motion.Release();
  physics.Release();
  for (MultiTarget& both : physics.both) both.Release();
  physicsDerivs.Release();
  displacement.Release();
  inertia.Release();
  maskOccupancy.Release();
  maskReach.Release();
  blurBlocks.Release();
  blurStencil.Release();
  physicsBlocks.Release();
  physicsStencil.Release();
  movingBlocks.Release();
  size = Size();
}

}  // namespace fxbase
