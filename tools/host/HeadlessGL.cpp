#include "host/HeadlessGL.h"

#include <GL/glew.h>

#include <string>

namespace ffglhost {

namespace {

// Loads the GL entry points for the current context. GLEW built for GLX
// answers GLEW_ERROR_NO_GLX_DISPLAY under EGL after it has loaded the core
// entry points; that counts as success when the entry points are there.
bool LoadEntryPoints(std::string* error) {
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  const bool loaded = glCreateShader && glGenFramebuffers && glGenVertexArrays &&
                      glBindBufferBase && glGetStringi && glGetIntegeri_v;
  if (status == GLEW_OK && loaded) return true;
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
  if (status == GLEW_ERROR_NO_GLX_DISPLAY && loaded) return true;
#endif
  if (error) {
    *error = "glewInit failed (" + std::to_string(status) + ": " +
             reinterpret_cast<const char*>(glewGetErrorString(status)) + ")";
    if (!loaded) *error += ", GL entry points missing";
  }
  return false;
}

}  // namespace

std::unique_ptr<HeadlessGL> HeadlessGL::Create(const ContextOptions& options, std::string* error) {
  std::unique_ptr<HeadlessGL> context = detail::CreatePlatformContext(options, error);
  if (!context) return nullptr;
  if (!context->MakeCurrent()) {
    if (error) *error = "could not make the new context current";
    return nullptr;
  }
  if (!LoadEntryPoints(error)) return nullptr;
  // Discard anything the loader's probing may have raised.
  while (glGetError() != GL_NO_ERROR) {
  }

  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  context->version_ = version ? version : "";
  context->renderer_ = renderer ? renderer : "";
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  context->major_ = major;
  context->minor_ = minor;
  if (major * 100 + minor < options.major * 100 + options.minor) {
    if (error)
      *error = "context version " + context->version_ + " is below the requested " +
               std::to_string(options.major) + "." + std::to_string(options.minor);
    return nullptr;
  }
  if (!(profile & GL_CONTEXT_CORE_PROFILE_BIT)) {
    if (error) *error = "context is not a core profile (" + context->version_ + ")";
    return nullptr;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  return context;
}

}  // namespace ffglhost
