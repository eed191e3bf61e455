// All field-resolution targets (GL_RGBA16F, FieldSizeFor): the mask
// field with its blur and smoothing pair, the motion pair, the physics and
// spring-velocity pairs with the physics derivatives, and the inertia target,
// with their pair indexes and warm-up countdowns; and two-channel copies
// (GL_RG16F) of the channels that filtered taps read many times over.
#pragma once

#include "fxbase/RenderScale.h"
#include "fxbase/RenderTargets.h"

namespace fxbase {

// The physics derivatives are kept kPhysicsDerivPad texels beyond the field
// on every side (the physics window reaches past its edge);
// shaders/passes/fields/physics_derivs.frag.glsl has the same number.
constexpr int kPhysicsDerivPad = 4;

// The physics pair and the spring-velocity pair step together, with the body
// velocity's two-channel copy (GL_RG16F, the same half floats as the physics
// member's rg; the physics pass's neighbour taps read it).
struct PhysicsPairs : PingPongGroup<3> {
  static constexpr int kPhys = 0;      // rg body velocity, ba spring displacement
  static constexpr int kSpringV = 1;   // rg spring velocity, ba last frame's soft mask and luma
  static constexpr int kVelocity = 2;  // rg body velocity
  // The members of one side and the displacement, written by one pass.
  MultiTarget both[2];

  ffglex::FFGLFBO& Phys() { return Current(kPhys); }
  const ffglex::FFGLFBO& Phys() const { return Current(kPhys); }
};

class FieldTargets {
 public:
  // Makes the set usable for a x b; recreates everything when the size
  // changed or the mask or blur target is missing. False when a target could
  // not be created. `lastPhysicsTime` is reset with the physics pairs.
  bool Allocate(Size size, bool needMotionField, bool genericInertia, double& lastPhysicsTime);
  void Release();

  Size size;  // what the set was made for; 0 x 0 when forgotten
  ffglex::FFGLFBO mask;
  ffglex::FFGLFBO blur;
  // What the blur's taps read: the channels being blurred alone, in GL_RG16F
  // (the same half floats; a filtered read of two channels is cheaper than
  // of four). maskTaps: r = mask coverage; blurTaps: r, g = the horizontal
  // pass's soft and wide results. Written with mask and blur, by one pass
  // each (maskOut, blurOut).
  ffglex::FFGLFBO maskTaps;
  ffglex::FFGLFBO blurTaps;
  // The mask pass writes mask and maskTaps; with the motion field also the
  // motion pair's member i, through maskOut[i] (else maskOut[0] alone).
  MultiTarget maskOut[2];
  MultiTarget blurOut;
  TargetPair smoothed;
  // The smoothed soft mask (g) alone, GL_RG16F, written with the smoothed
  // pair's member by one pass (smoothedOut, by the pair's index): the
  // physics pass's neighbour taps read it.
  ffglex::FFGLFBO smoothedSoft;
  MultiTarget smoothedOut[2];
  TargetPair motion;
  PhysicsPairs physics;
  ffglex::FFGLFBO physicsDerivs;  // physics signal derivatives, GL_RGBA32F, padded
  // The current physics member's spring displacement (ba) alone, GL_RG16F,
  // written with it: the main pass's inertia taps read it.
  ffglex::FFGLFBO displacement;
  ffglex::FFGLFBO inertia;
  // Where the sideways trace can meet the performer (MaskReach), one texel
  // per block of MaskReachBlocksFor(size).
  ffglex::FFGLFBO maskOccupancy;  // GL_RGBA8: 1 where the mask can pass 0.5, four blocks a texel
  ffglex::FFGLFBO maskReach;      // GL_RGBA16F: nearest such block left, right
  // Where the blur can give anything but 0 (MaskField): the blocks of
  // field texels with coverage or luma, and the stencil of the blur's
  // targets (blurOut, mask) that marks the texels within their reach.
  ffglex::FFGLFBO blurBlocks;  // GL_R8, FieldBlocksFor(size)
  StencilTarget blurStencil;
  // Where the physics pass measures motion (BodyPhysics): the blocks of the
  // padded derivatives with an x or y above MeasureDerivativeLimit (or
  // anything not a finite number), and the stencil of the
  // physics pairs' outputs (physics.both) that marks the texels whose
  // window reads them.
  ffglex::FFGLFBO physicsBlocks;  // GL_R8, FieldBlocksFor(physicsDerivs' size)
  StencilTarget physicsStencil;
  // Where the displacement can shift the picture (MovingRegion), with the
  // generic inertia only.
  ffglex::FFGLFBO movingBlocks;  // GL_R8, FieldBlocksFor(size): 1 where a block moves
};

}  // namespace fxbase
