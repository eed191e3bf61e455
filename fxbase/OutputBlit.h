// Stretches the reduced-size main pass over the frame viewport.
#pragma once

#include "fxbase/PassProgram.h"

namespace fxbase {

class OutputBlit {
 public:
  // Compiles on first need; a failure is remembered until Release().
  bool EnsureProgram();
  bool Ready() const { return program_.Ready(); }
  void Release();
  // Draws `texture` over the frame viewport of the host's framebuffer.
  void Run(const FrameContext& frame, GLuint texture);

 private:
  PassProgram program_;
  CompileOnFirstUse onFirstUse_;
};

}  // namespace fxbase
