#include "fxbase/debris/DebrisAtlas.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool DebrisAtlas::Compile() {
  if (!program_.Compile(fxtext::passes_debris_atlas_frag,
                        fxtext::passes_debris_common)) {
    return false;
  }
  static constexpr UniformName<Uniforms> kUniforms[] = {
      {"fxTex", &Uniforms::fxTex}, {"prevAtlas", &Uniforms::prevAtlas}, {"s0Tex", &Uniforms::s0Tex},
      {"s2Tex", &Uniforms::s2Tex}, {"aspect", &Uniforms::aspect},
  };
  program_.FindUniforms(kUniforms, loc_);
  return true;
}

void DebrisAtlas::Run(const FrameContext& frame, const DebrisState& state, GLuint effect,
                      float aspect) {
  if (!program_.Ready()) return;
  PassScope pass(frame, PassTarget::Of(state.Next(DebrisState::kAtlas)), program_);
  pass.Input(0, effect, loc_.fxTex);
  pass.Input(1, state.Current(DebrisState::kAtlas).GetTextureHandle(), loc_.prevAtlas);
  pass.Input(2, state.Next(0).GetTextureHandle(), loc_.s0Tex);
  pass.Input(3, state.Next(2).GetTextureHandle(), loc_.s2Tex);
  glUniform1f(loc_.aspect, aspect);
  pass.Draw();
}

}  // namespace fxbase
