#include "fxbase/OutputBlit.h"

#include "EmbeddedText.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

bool OutputBlit::EnsureProgram() {
  if (program_.Ready()) return true;
  if (compileFailed_) return false;
  if (!program_.Compile(shadertext::shaders_passes_blit_frag)) {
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
  RestoreFrameViewport(frame);
  ffglex::ScopedShaderBinding program(program_.Id());
  ffglex::ScopedSamplerBinding src(0, texture);
  glUniform1i(srcLoc_, 0);
  frame.quad->Draw();
}

}  // namespace fxbase
