// Linux headless context: EGL on Mesa's surfaceless platform. No X display,
// no window, no pbuffer; the context is made current without a surface and
// the host draws only into framebuffer objects.
#ifndef _WIN32

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "host/HeadlessGL.h"

namespace ffglhost {

namespace {

// Returns true only for a whole-word match in a space-separated list, and false for a null list.
// Searching "EGL_KHR_a" in "EGL_KHR_ab EGL_KHR_a" first hits the prefix of "EGL_KHR_ab", fails
// endOk, then resumes n characters on and matches the second entry.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

// eglGetError reports the error of the last EGL call on this thread and then resets it, so this
// must run directly after the failing call, before any other EGL call.
std::string EglErrorText(const char* what) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", what,
                static_cast<unsigned>(eglGetError()));
  return buffer;
}

// The display is opened once per process and kept open: every context shares
// it, and terminating it while another context lives would destroy that one.
struct Display {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// std::call_once runs the setup once even with several threads. A failure is stored too and handed
// to every later caller without a retry.
const Display& SharedDisplay() {
  static Display shared;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    // The surfaceless platform is tried first; if it is not offered or yields no display, the
    // default display is the fallback.
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
          eglGetProcAddress("eglGetPlatformDisplayEXT"));
      if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
      shared.error = EglErrorText("getting an EGL display");
      return;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
      shared.error = EglErrorText("eglInitialize");
      return;
    }
    // The display is stored only after eglInitialize succeeds, so EGL_NO_DISPLAY here always comes
    // with a non-empty error.
    shared.display = display;
  });
  return shared;
}

// Owns only its context; the display belongs to SharedDisplay and is never terminated here.
class EglContext final : public HeadlessGL {
 public:
  EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  // The context is released first if it is bound on this thread, so it is not destroyed while
  // still current here.
  ~EglContext() override {
    if (IsCurrent()) ReleaseCurrent();
    eglDestroyContext(display_, context_);
  }

  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  bool ReleaseCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  // Checks only the calling thread's current context.
  bool IsCurrent() const override { return eglGetCurrentContext() == context_; }
  void* NativeHandle() const override { return context_; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

namespace detail {

// The steps run in a fixed order: shared display, surfaceless support, API binding, config,
// context. Each failure writes error (when non-null) and returns nullptr.
std::unique_ptr<HeadlessGL> CreatePlatformContext(const ContextOptions& options,
                                                  std::string* error) {
  const Display& shared = SharedDisplay();
  if (shared.display == EGL_NO_DISPLAY) {
    if (error) *error = shared.error;
    return nullptr;
  }
  EGLDisplay display = shared.display;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    if (error) *error = "EGL_KHR_surfaceless_context is not supported";
    return nullptr;
  }
  // eglBindAPI applies per thread, so the desktop GL binding must come before eglCreateContext on
  // this same thread.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
    return nullptr;
  }

  // Any config that renders desktop GL; without a surface its buffers are
  // never used. Fall back to no config where the display allows that.
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // A successful call can still find no match, so count is checked as well as the return value.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    if (!HasExtension(extensions, "EGL_KHR_no_config_context")) {
      if (error) *error = "no EGL config for desktop OpenGL";
      return nullptr;
    }
    // A null config stands for "no config", which the display accepts only with
    // EGL_KHR_no_config_context.
    config = nullptr;  // EGL_NO_CONFIG_KHR
  }

  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   options.major,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   options.minor,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_CONTEXT_OPENGL_DEBUG,
                                   options.debug ? EGL_TRUE : EGL_FALSE,
                                   EGL_NONE};
  // EGL_NO_CONTEXT as the share argument means the new context shares objects with no other
  // context.
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    if (error) *error = EglErrorText("eglCreateContext (OpenGL core)");
    return nullptr;
  }
  return std::unique_ptr<HeadlessGL>(new EglContext(display, context));
}

}  // namespace detail

}  // namespace ffglhost

#endif  // _WIN32
