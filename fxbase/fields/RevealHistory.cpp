#include "fxbase/fields/RevealHistory.h"

#include "EmbeddedText.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

bool RevealHistory::EnsureProgram() {
  if (program_.Ready()) return true;
  if (compileFailed_) return false;
  if (!program_.Compile(shadertext::shaders_passes_reveal_frag)) {
    compileFailed_ = true;
    return false;
  }
  loc_ = {program_.Uniform("curTex"), program_.Uniform("prevTex"), program_.Uniform("histTex"),
          program_.Uniform("texel"),  program_.Uniform("thr"),     program_.Uniform("decay"),
          program_.Uniform("warm")};
  return true;
}

bool RevealHistory::EnsureTargets(int width, int height) {
  if (pair_.member[0].Exists() && pair_.member[1].Exists()) return true;
  pair_.countdown = 2;
  // New targets start transparent: the history term reads them before the
  // first write, and stale GPU memory must not leak into the picture.
  if (!CreateClearedTarget(pair_.member[0], width, height, GL_RGBA8) ||
      !CreateClearedTarget(pair_.member[1], width, height, GL_RGBA8)) {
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
  if (!program_.Ready() || !pair_.BothExist()) return;
  const int w = pair_.member[0].GetWidth(), h = pair_.member[0].GetHeight();
  {
    ffglex::ScopedFBOBinding fbo(pair_.Next().GetGLID(), frame.hostDrawFbo, frame.hostReadFbo);
    SetPassViewport(w, h);
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedSamplerBinding cur(0, currentPicture);
    ffglex::ScopedSamplerBinding prev(1, previousPicture);
    ffglex::ScopedSamplerBinding hist(2, pair_.Current().GetTextureHandle());
    glUniform1i(loc_.curTex, 0);
    glUniform1i(loc_.prevTex, 1);
    glUniform1i(loc_.histTex, 2);
    glUniform2f(loc_.texel, 1.f / float(w), 1.f / float(h));
    glUniform1f(loc_.thr, 0.14f - 0.11f * motionSens);
    glUniform1f(loc_.decay, decay);
    glUniform1f(loc_.warm, pair_.countdown == 0 && stabilisationWarm ? 1.f : 0.f);
    frame.quad->Draw();
  }
  pair_.Flip();
}

}  // namespace fxbase
