#include "fxbase/PassProgram.h"

#include "EmbeddedText.h"

namespace fxbase {

bool PassProgram::Compile(std::string_view fragmentText) {
  return shader_.Compile(shadertext::shaders_passes_fullscreen_vert, fragmentText);
}

void SetPassViewport(int width, int height) { glViewport(0, 0, width, height); }

void RestoreFrameViewport(const FrameContext& frame) {
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

}  // namespace fxbase
