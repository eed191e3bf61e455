#include "fxbase/OutputBlit.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool OutputBlit::EnsureProgram() {
  if (program_.Ready()) return true;
  if (compileFailed_) return false;
  if (!program_.Compile(fxtext::passes_blit_frag)) {
    compileFailed_ = true;
    return false;
  }
  srcLoc_ = program_.Uniform("src");
  return true;
}

void OutputBlit::Release() {
  program_.Release();
  compileFailed_ = false;
}

void OutputBlit::Run(const FrameContext& frame, GLuint texture) {
  if (!program_.Ready()) return;
  PassScope pass(frame, PassTarget::Host(), program_);
  pass.Input(0, texture, srcLoc_);
  pass.Draw();
}

}  // namespace fxbase
