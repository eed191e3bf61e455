#include "platform/Platform.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#endif

namespace platform {

void* CurrentGLContext() {
#if defined(_WIN32)
  return reinterpret_cast<void*>(wglGetCurrentContext());
#else
  EGLContext egl = eglGetCurrentContext();
  if (egl != EGL_NO_CONTEXT) return egl;
  return reinterpret_cast<void*>(glXGetCurrentContext());
#endif
}

bool GetEnvironment(const char* name, std::string* value) {
  if (!name || !*name) return false;
#if defined(_WIN32)
  // The CRT copy of the environment misses changes made through the Win32
  // call, so ask Windows itself.
  DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
  if (needed == 0) {
    // Zero also answers an existing empty variable.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    if (value) value->clear();
    return true;
  }
  if (value) {
    value->assign(needed, '\0');
    DWORD got = GetEnvironmentVariableA(name, value->data(), needed);
    value->resize(got);
  }
  return true;
#else
  const char* v = std::getenv(name);
  if (!v) return false;
  if (value) value->assign(v);
  return true;
#endif
}

int64_t RealTimeNanoseconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 1e9;
}

void WriteLogLine(const char* message) {
  if (!message) return;
#if defined(_WIN32)
  OutputDebugStringA(message);
  OutputDebugStringA("\n");
#endif
  std::fputs(message, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

bool LoaderGood() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return false;
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  if (major < 4 || (major == 4 && minor < 1)) return false;
  // The entry points beyond 1.1 that the plugin calls.
  return glCreateShader && glShaderSource && glCompileShader && glCreateProgram &&
         glLinkProgram && glUseProgram && glGetUniformLocation && glUniform1f && glUniform1i &&
         glUniform2f && glUniform4f && glGenFramebuffers && glBindFramebuffer &&
         glFramebufferTexture2D && glCheckFramebufferStatus && glGenVertexArrays &&
         glBindVertexArray && glGenBuffers && glBufferData && glVertexAttribPointer &&
         glEnableVertexAttribArray && glActiveTexture && glDeleteProgram && glIsProgram &&
         glGenQueries && glQueryCounter && glGetQueryObjectui64v;
}

}  // namespace

bool InitialiseGLLoaderOnce() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // A GLEW built for GLX answers "no GLX display" under an EGL context after
    // it has already loaded the core entry points; that is fine as long as the
    // context is new enough and the entry points are there.
    const GLenum kNoGlxDisplay = 4;
    ok = (result == GLEW_OK || result == kNoGlxDisplay) && LoaderGood();
    // glewInit may leave GL_INVALID_ENUM behind on core contexts.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (!ok) {
      char line[160];
      std::snprintf(line, sizeof line, "GL loader initialisation failed (GLEW %u)", unsigned(result));
      WriteLogLine(line);
    }
  });
  return ok;
}

}  // namespace platform
