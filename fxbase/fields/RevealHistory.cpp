#include "fxbase/fields/RevealHistory.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool RevealHistory::EnsureProgram() {
  if (program_.Ready()) return true;
  if (compileFailed_) return false;
  if (!program_.Compile(fxtext::passes_fields_reveal_frag)) {
    compileFailed_ = true;
    return false;
  }
  static constexpr UniformName<Uniforms> kUniforms[] = {
      {"curTex", &Uniforms::curTex},   {"prevTex", &Uniforms::prevTex},
      {"histTex", &Uniforms::histTex}, {"texel", &Uniforms::texel},
      {"thr", &Uniforms::thr},         {"decay", &Uniforms::decay},
      {"warm", &Uniforms::warm},
  };
  program_.FindUniforms(kUniforms, loc_);
  return true;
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
  compileFailed_ = false;
}

void RevealHistory::Run(const FrameContext& frame, GLuint currentPicture, GLuint previousPicture,
                        float motionSens, float decay, bool stabilisationWarm) {
  if (!program_.Ready() || !pair_.AllExist()) return;
  const ffglex::FFGLFBO& next = pair_.Next();
  {
    PassScope pass(frame, PassTarget::Of(next), program_);
    pass.Input(0, currentPicture, loc_.curTex);
    pass.Input(1, previousPicture, loc_.prevTex);
    pass.Input(2, pair_.Current().GetTextureHandle(), loc_.histTex);
    glUniform2f(loc_.texel, 1.f / float(next.GetWidth()), 1.f / float(next.GetHeight()));
    glUniform1f(loc_.thr, 0.14f - 0.11f * motionSens);
    glUniform1f(loc_.decay, decay);
    glUniform1f(loc_.warm, pair_.Warm() && stabilisationWarm ? 1.f : 0.f);
    pass.Draw();
  }
  pair_.Flip();
}

}  // namespace fxbase
