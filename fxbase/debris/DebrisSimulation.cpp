#include "fxbase/debris/DebrisSimulation.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool DebrisSimulation::Compile() {
  if (!program_.Compile(fxtext::passes_debris_sim_frag,
                        fxtext::passes_debris_common)) {
    return false;
  }
  using U = Uniforms;
  static constexpr UniformName<U> kUniforms[] = {
      {"fxTex", &U::fxTex},
      {"s0Tex", &U::s0Tex},
      {"s1Tex", &U::s1Tex},
      {"s2Tex", &U::s2Tex},
      {"s3Tex", &U::s3Tex},
      {"physTex", &U::physTex},
      {"fieldTex", &U::fieldTex},
      {"motionTex", &U::motionTex},
      {"dt", &U::dt},
      {"amount", &U::amount},
      {"inertia", &U::inertia},
      {"seed", &U::seed},
      {"stage", &U::stage},
      {"aspect", &U::aspect},
      {"useMotion", &U::useMotion},
      {"mG", &U::mG},
      {"mTau", &U::mTau},
      {"mInherit", &U::mInherit},
      {"mPop", &U::mPop},
      {"mSpin", &U::mSpin},
      {"mLife", &U::mLife},
      {"mSizeMin", &U::mSizeMin},
      {"mSizeMax", &U::mSizeMax},
      {"mSpawn", &U::mSpawn},
      {"mDrip", &U::mDrip},
      {"mTurb", &U::mTurb},
      {"mSizeBy", &U::mSizeBy},
      {"mRest", &U::mRest},
      {"mFric", &U::mFric},
      {"mCollide", &U::mCollide},
      {"mFloor", &U::mFloor},
  };
  program_.FindUniforms(kUniforms, loc_);
  return true;
}

void DebrisSimulation::Run(const FrameContext& frame, const DebrisState& state, const Inputs& in,
                           const Settings& s, const DebrisMaterial& m) {
  if (!program_.Ready()) return;
  for (int stage = 0; stage < DebrisState::kStageCount; ++stage) {
    PassScope pass(frame, PassTarget::Of(state.Next(stage)), program_);
    pass.Input(0, in.effect, loc_.fxTex);
    pass.Input(1, state.Current(0).GetTextureHandle(), loc_.s0Tex);
    pass.Input(2, state.Current(1).GetTextureHandle(), loc_.s1Tex);
    pass.Input(3, state.Current(2).GetTextureHandle(), loc_.s2Tex);
    pass.Input(4, in.physics, loc_.physTex);
    pass.Input(5, in.mask, loc_.fieldTex);
    pass.Input(6, in.motion, loc_.motionTex);
    pass.Input(7, state.Current(3).GetTextureHandle(), loc_.s3Tex);
    glUniform1f(loc_.stage, float(stage));
    if (stage == 0) {
      // The program keeps these for the other three stages of this frame.
      glUniform1f(loc_.dt, s.dt);
      glUniform1f(loc_.amount, s.amount);
      glUniform1f(loc_.inertia, s.inertia);
      glUniform1f(loc_.seed, s.seed);
      glUniform1f(loc_.aspect, s.aspect);
      glUniform1f(loc_.useMotion, in.useMotion ? 1.f : 0.f);
      glUniform1f(loc_.mG, m.g);
      glUniform1f(loc_.mTau, m.tau);
      glUniform1f(loc_.mInherit, m.inherit);
      glUniform1f(loc_.mPop, m.pop);
      glUniform1f(loc_.mSpin, m.spin);
      glUniform1f(loc_.mLife, m.life);
      glUniform1f(loc_.mSizeMin, m.sizeMin);
      glUniform1f(loc_.mSizeMax, m.sizeMax);
      glUniform1f(loc_.mSpawn, m.spawn);
      glUniform1f(loc_.mDrip, m.drip);
      glUniform1f(loc_.mTurb, m.turb);
      glUniform1f(loc_.mSizeBy, m.sizeBy);
      glUniform1f(loc_.mRest, m.rest);
      glUniform1f(loc_.mFric, m.fric);
      glUniform1f(loc_.mCollide, s.collide * m.collide);
      glUniform1f(loc_.mFloor, s.ground);
    }
    pass.Draw();
  }
}

}  // namespace fxbase
