#include "fxbase/PassProgram.h"

#include <string>

#include "FxText.h"

namespace fxbase {

namespace {
// `library` put right after the first line of `text` (its #version line);
// empty when the text has no second line.
std::string WithLibrary(std::string_view text, std::string_view library) {
  const size_t firstLineEnd = text.find('\n');
  if (firstLineEnd == std::string_view::npos) return {};
  std::string joined;
  joined.reserve(text.size() + library.size());
  joined.append(text.substr(0, firstLineEnd + 1));
  joined.append(library);
  joined.append(text.substr(firstLineEnd + 1));
  return joined;
}
}  // namespace

bool PassProgram::Compile(std::string_view fragmentText, std::string_view library,
                          std::string_view vertexText) {
  const std::string text = WithLibrary(fragmentText, library);
  if (text.empty()) return false;
  return shader_.Compile(vertexText.empty() ? fxtext::passes_fullscreen_vert : vertexText, text);
}

void SetPassViewport(int width, int height) { glViewport(0, 0, width, height); }

void RestoreFrameViewport(const FrameContext& frame) {
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

}  // namespace fxbase
