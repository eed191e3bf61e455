/*
 * Updates a ping-pong pair of RGBA8 reveal targets: once EnsureProgram and EnsureTargets succeed,
 * Run draws into Next from both pictures, with Current as history, then flips so the result
 * becomes Current. Run does nothing when the program or the targets are missing.
 */
#include "fxbase/fields/RevealHistory.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool RevealHistory::EnsureProgram() {
  return onFirstUse_.Ensure([this] { return program_.Ready(); },
                            [this] { return program_.Compile(fxtext::passes_fields_reveal_frag); });
}

bool RevealHistory::EnsureTargets(int width, int height) {
  if (pair_.AllExist()) return true;
  pair_.Restart();
  // New targets start transparent: the history term reads them before the
  // first write, and stale GPU memory must not leak into the picture.
  if (!CreateMember(pair_, 0, width, height, GL_RGBA8, true)) {
    pair_.Release();
    return false;
  }
  return true;
}

void RevealHistory::Release() {
  program_.Release();
  pair_.Release();
  // Forgetting the compile outcome lets a later EnsureProgram try again.
  onFirstUse_.Forget();
}

void RevealHistory::Run(const FrameContext& frame, GLuint currentPicture, GLuint previousPicture,
                        float motionSens, float decay, bool stabilisationWarm) {
  if (!program_.Ready() || !pair_.AllExist()) return;
  const ffglex::FFGLFBO& next = pair_.Next();
  {
    PassScope pass(frame, PassTarget::Of(next), program_);
    // thr runs from 0.14 at motionSens 0 to 0.03 at 1; warm is 1 only when the pair and
    // stabilisation are both warm.
    pass.Input("curTex", currentPicture)
        .Input("prevTex", previousPicture)
        .Input("histTex", pair_.Current().GetTextureHandle())
        .Set("texel", 1.f / float(next.GetWidth()), 1.f / float(next.GetHeight()))
        .Set("thr", 0.14f - 0.11f * motionSens)
        .Set("decay", decay)
        .Set("warm", pair_.Warm() && stabilisationWarm ? 1.f : 0.f)
        .Draw();
  }
  pair_.Flip();
}

}  // namespace fxbase
