/*
 * Runs the debris simulation program once for each of the four state stages, each pass writing
 * that stage into the Next side while reading all four Current stages, the effect picture and the
 * physics, mask and motion textures. Frame and material uniforms are set only in the stage 0 pass.
 */
#include "fxbase/debris/DebrisSimulation.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

// Compiles the simulation fragment text together with the shared debris library text; false when
// compiling fails.
bool DebrisSimulation::Compile() {
  return program_.Compile(fxtext::passes_debris_sim_frag, fxtext::passes_debris_common);
}

void DebrisSimulation::Run(const FrameContext& frame, const DebrisState& state, const Inputs& in,
                           const Settings& s, const DebrisMaterial& m) {
  // An uncompiled program draws nothing, so the Next side keeps its old contents.
  if (!program_.Ready()) return;
  for (int stage = 0; stage < DebrisState::kStageCount; ++stage) {
    // Every read is from Current and every write goes to Next, so the stages do not see each
    // other's output this frame, and their order changes no result.
    PassScope pass(frame, PassTarget::Of(state.Next(stage)), program_);
    pass.Input("fxTex", in.effect)
        .Input("s0Tex", state.Current(0).GetTextureHandle())
        .Input("s1Tex", state.Current(1).GetTextureHandle())
        .Input("s2Tex", state.Current(2).GetTextureHandle())
        .Input("physTex", in.physics)
        .Input("fieldTex", in.mask)
        .Input("motionTex", in.motion)
        .Input("s3Tex", state.Current(3).GetTextureHandle())
        .Set("stage", float(stage));
    // mCollide is the Collide setting times the material's own factor, so the Light row (collide
    // 0) always gets 0 whatever the setting.
    if (stage == 0) {
      // The program keeps these for the other three stages of this frame.
      pass.Set("dt", s.dt)
          .Set("amount", s.amount)
          .Set("inertia", s.inertia)
          .Set("seed", s.seed)
          .Set("aspect", s.aspect)
          .Set("useMotion", in.useMotion ? 1.f : 0.f)
          .Set("mG", m.g)
          .Set("mTau", m.tau)
          .Set("mInherit", m.inherit)
          .Set("mPop", m.pop)
          .Set("mSpin", m.spin)
          .Set("mLife", m.life)
          .Set("mSizeMin", m.sizeMin)
          .Set("mSizeMax", m.sizeMax)
          .Set("mSpawn", m.spawn)
          .Set("mDrip", m.drip)
          .Set("mTurb", m.turb)
          .Set("mSizeBy", m.sizeBy)
          .Set("mRest", m.rest)
          .Set("mFric", m.fric)
          .Set("mCollide", s.collide * m.collide)
          .Set("mFloor", s.ground);
    }
    pass.Draw();
  }
}

}  // namespace fxbase
