// The atlas capture: a piece born this frame gets the patch of the effect
// picture around its birth point in its own tile; other tiles keep theirs.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/debris/DebrisState.h"

namespace fxbase {

class DebrisAtlas {
 public:
  bool Compile();
  bool Ready() const { return program_.Ready(); }
  void Release() { program_.Release(); }

  // Reads the state just written (the other member, before the flip) and
  // writes the other atlas member.
  void Run(const FrameContext& frame, const DebrisState& state, GLuint effect, float aspect);

 private:
  PassProgram program_;
};

}  // namespace fxbase
