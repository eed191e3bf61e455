// The reveal history: where the input picture changed recently, at the size
// of the stabilised input. Drives the "Motion" reveal of the output wrapper.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/RenderTargets.h"

namespace fxbase {

class RevealHistory {
 public:
  // Compiles on first need; a failure is remembered until Release().
  bool EnsureProgram();
  bool ProgramReady() const { return program_.Ready(); }
  // Creates both targets at w x h when the first is missing; on failure
  // releases both. Either way a (re)creation restarts the countdown.
  bool EnsureTargets(int width, int height);
  void ReleaseTargets() { pair_.Release(); }
  void Release();

  // Writes the other reveal member from the current and previous stabilised
  // pictures and the current history, then flips.
  void Run(const FrameContext& frame, GLuint currentPicture, GLuint previousPicture,
           float motionSens, float decay, bool stabilisationWarm);

  TargetPair& Pair() { return pair_; }
  // The member the main pass binds as revealField, or null.
  const ffglex::FFGLFBO* Current() const {
    return pair_.Current().Exists() ? &pair_.Current() : nullptr;
  }
  void RestartCountdown() { pair_.Restart(); }

 private:
  PassProgram program_;
  CompileOnFirstUse onFirstUse_;
  TargetPair pair_;
};

}  // namespace fxbase
