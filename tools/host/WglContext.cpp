// Windows headless context: WGL on a hidden window. A throw-away legacy
// context on that window provides wglCreateContextAttribsARB, which then
// creates the core-profile context. The window is never shown; the host
// draws only into framebuffer objects, so the window's own buffers stay unused.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstdio>
#include <mutex>

#include "host/HeadlessGL.h"

namespace ffglhost {

namespace {

constexpr wchar_t kWindowClass[] = L"FfglHostHeadlessGL";

std::string Win32ErrorText(const char* what) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s failed (Windows error %lu)", what, GetLastError());
  return buffer;
}

// The window class is registered once per process and never unregistered:
// contexts may be created and destroyed in any order.
bool RegisterWindowClass(std::string* error) {
  static bool registered = false;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;  // one DC per window, kept for the context's lifetime
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
      registered = true;
    else
      failure = Win32ErrorText("RegisterClassExW");
  });
  if (!registered && error) *error = failure;
  return registered;
}

// Hidden window with an OpenGL pixel format set on its DC.
struct HiddenWindow {
  HWND window = nullptr;
  HDC dc = nullptr;

  bool Create(std::string* error) {
    window = CreateWindowExW(0, kWindowClass, L"ffglhost",
                             WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 64, 64,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) {
      if (error) *error = Win32ErrorText("CreateWindowExW");
      return false;
    }
    dc = GetDC(window);
    if (!dc) {
      if (error) *error = Win32ErrorText("GetDC");
      return false;
    }
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &pfd);
    if (format == 0) {
      if (error) *error = Win32ErrorText("ChoosePixelFormat");
      return false;
    }
    PIXELFORMATDESCRIPTOR chosen{};
    DescribePixelFormat(dc, format, sizeof chosen, &chosen);
    if (!SetPixelFormat(dc, format, &chosen)) {
      if (error) *error = Win32ErrorText("SetPixelFormat");
      return false;
    }
    return true;
  }

  void Destroy() {
    if (dc) ReleaseDC(window, dc);
    if (window) DestroyWindow(window);
    dc = nullptr;
    window = nullptr;
  }
};

class WglContext final : public HeadlessGL {
 public:
  WglContext(HiddenWindow window, HGLRC context) : window_(window), context_(context) {}
  ~WglContext() override {
    if (IsCurrent()) ReleaseCurrent();
    wglDeleteContext(context_);
    window_.Destroy();
  }

  bool MakeCurrent() override { return wglMakeCurrent(window_.dc, context_) == TRUE; }
  bool ReleaseCurrent() override { return wglMakeCurrent(nullptr, nullptr) == TRUE; }
  bool IsCurrent() const override { return wglGetCurrentContext() == context_; }
  void* NativeHandle() const override { return context_; }

 private:
  HiddenWindow window_;
  HGLRC context_;
};

// Looks up wglCreateContextAttribsARB through a legacy context on `dc`. The
// legacy context is deleted again; whatever was current before is restored.
PFNWGLCREATECONTEXTATTRIBSARBPROC LoadCreateContextAttribs(HDC dc, std::string* error) {
  const HGLRC previous = wglGetCurrentContext();
  const HDC previousDc = wglGetCurrentDC();
  HGLRC legacy = wglCreateContext(dc);
  if (!legacy) {
    if (error) *error = Win32ErrorText("wglCreateContext (legacy context)");
    return nullptr;
  }
  PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
  if (wglMakeCurrent(dc, legacy)) {
    create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!create && error) *error = "wglCreateContextAttribsARB is not available";
  } else if (error) {
    *error = Win32ErrorText("wglMakeCurrent (legacy context)");
  }
  wglMakeCurrent(previousDc, previous);
  wglDeleteContext(legacy);
  return create;
}

}  // namespace

namespace detail {

std::unique_ptr<HeadlessGL> CreatePlatformContext(const ContextOptions& options,
                                                  std::string* error) {
  if (!RegisterWindowClass(error)) return nullptr;
  HiddenWindow window;
  if (!window.Create(error)) {
    window.Destroy();
    return nullptr;
  }
  PFNWGLCREATECONTEXTATTRIBSARBPROC createContextAttribs =
      LoadCreateContextAttribs(window.dc, error);
  if (!createContextAttribs) {
    window.Destroy();
    return nullptr;
  }
  const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                         options.major,
                         WGL_CONTEXT_MINOR_VERSION_ARB,
                         options.minor,
                         WGL_CONTEXT_PROFILE_MASK_ARB,
                         WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                         WGL_CONTEXT_FLAGS_ARB,
                         options.debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0,
                         0};
  HGLRC context = createContextAttribs(window.dc, nullptr, attribs);
  if (!context) {
    if (error) *error = Win32ErrorText("wglCreateContextAttribsARB (OpenGL core)");
    window.Destroy();
    return nullptr;
  }
  return std::unique_ptr<HeadlessGL>(new WglContext(window, context));
}

}  // namespace detail

}  // namespace ffglhost

#endif  // _WIN32
