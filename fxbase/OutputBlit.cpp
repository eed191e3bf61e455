/*
 * Compiles the blit program once on demand and draws a texture over the frame viewport of the
 * host's framebuffer through a pass scope.
 */
#include "fxbase/OutputBlit.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool OutputBlit::EnsureProgram() {
  return onFirstUse_.Ensure([this] { return program_.Ready(); },
                            [this] { return program_.Compile(fxtext::passes_blit_frag); });
}

void OutputBlit::Release() {
  program_.Release();
  // Clears the remembered failure, so the next EnsureProgram() compiles again.
  onFirstUse_.Forget();
}

void OutputBlit::Run(const FrameContext& frame, GLuint texture) {
  if (!program_.Ready()) return;
  PassScope pass(frame, PassTarget::Host(), program_);
  pass.Input("src", texture).Draw();
}

}  // namespace fxbase
