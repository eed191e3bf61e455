/*
 * Captures each newborn piece's patch of the effect picture into the next atlas member in one
 * pass. It reads the previous atlas and the state members 0 and 2 that the simulation has just
 * written.
 */
#include "fxbase/debris/DebrisAtlas.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool DebrisAtlas::Compile() {
  return program_.Compile(fxtext::passes_debris_atlas_frag, fxtext::passes_debris_common);
}

void DebrisAtlas::Run(const FrameContext& frame, const DebrisState& state, GLuint effect,
                      float aspect) {
  // Uncompiled, the pass is skipped and the next atlas member is left as it was.
  if (!program_.Ready()) return;
  PassScope pass(frame, PassTarget::Of(state.Next(DebrisState::kAtlas)), program_);
  pass.Input("fxTex", effect)
      .Input("prevAtlas", state.Current(DebrisState::kAtlas).GetTextureHandle())
      .Input("s0Tex", state.Next(0).GetTextureHandle())
      .Input("s2Tex", state.Next(2).GetTextureHandle())
      .Set("aspect", aspect)
      .Draw();
}

}  // namespace fxbase
