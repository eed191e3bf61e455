#include "fxbase/RenderTargets.h"

#include "ffgl/ScopedBindings.h"

namespace fxbase {

void ClearTarget(const ffglex::FFGLFBO& target) {
  if (!target.Exists()) return;
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  const GLfloat transparent[4] = {0.f, 0.f, 0.f, 0.f};
  glClearBufferfv(GL_COLOR, 0, transparent);
}

bool CreateClearedTarget(ffglex::FFGLFBO& target, int width, int height, GLenum format) {
  target.Release();
  if (!target.Initialise(width, height, format)) return false;
  ClearTarget(target);
  return true;
}

}  // namespace fxbase
