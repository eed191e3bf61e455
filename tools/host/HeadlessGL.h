// HeadlessGL: an offscreen OpenGL core-profile context with no window, the
// context a host would hand to the plugin.
//
// The platform part is one function, detail::CreatePlatformContext, defined
// by EglContext.cpp (Linux: EGL on Mesa's surfaceless platform) or by a WGL
// implementation on Windows. Everything else here is platform neutral.
#pragma once

#include <memory>
#include <string>

namespace ffglhost {

struct ContextOptions {
  int major = 4;  // requested core-profile version
  int minor = 1;
  bool debug = false;  // ask for a debug context (GL_KHR_debug messages)
};

class HeadlessGL {
 public:
  // Creates a context, makes it current on the calling thread and loads the
  // GL entry points (GLEW). Null on failure, with the reason in *error.
  // Several contexts may exist at once; each call makes the new one current.
  static std::unique_ptr<HeadlessGL> Create(const ContextOptions& options = {},
                                            std::string* error = nullptr);

  virtual ~HeadlessGL() =
      default;  // releases the context if current on this thread, then destroys it
  HeadlessGL(const HeadlessGL&) = delete;
  HeadlessGL& operator=(const HeadlessGL&) = delete;

  virtual bool MakeCurrent() = 0;     // current on the calling thread
  virtual bool ReleaseCurrent() = 0;  // no context current on the calling thread
  virtual bool IsCurrent() const = 0;
  // The platform handle (EGLContext on Linux, HGLRC on Windows): what a plugin
  // sees as "the current context" when it keys shared resources.
  virtual void* NativeHandle() const = 0;

  // Version and renderer as reported by GL once the context was created.
  int Major() const { return major_; }
  int Minor() const { return minor_; }
  const std::string& Renderer() const { return renderer_; }
  const std::string& Version() const { return version_; }

 protected:
  HeadlessGL() = default;

 private:
  int major_ = 0;
  int minor_ = 0;
  std::string renderer_;
  std::string version_;
};

namespace detail {
// Platform part: creates the native context (not necessarily current).
std::unique_ptr<HeadlessGL> CreatePlatformContext(const ContextOptions& options,
                                                  std::string* error);
}  // namespace detail

}  // namespace ffglhost
