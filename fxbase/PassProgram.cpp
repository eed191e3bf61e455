#include "fxbase/PassProgram.h"

#include <string>

#include "EmbeddedText.h"

namespace fxbase {

bool PassProgram::Compile(std::string_view fragmentText) {
  return shader_.Compile(shadertext::shaders_passes_fullscreen_vert, fragmentText);
}

bool PassProgram::Compile(std::string_view fragmentText, std::string_view library) {
  const size_t firstLineEnd = fragmentText.find('\n');
  if (firstLineEnd == std::string_view::npos) return false;
  std::string text;
  text.reserve(fragmentText.size() + library.size());
  text.append(fragmentText.substr(0, firstLineEnd + 1));
  text.append(library);
  text.append(fragmentText.substr(firstLineEnd + 1));
  return Compile(text);
}

void SetPassViewport(int width, int height) { glViewport(0, 0, width, height); }

void RestoreFrameViewport(const FrameContext& frame) {
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

}  // namespace fxbase
