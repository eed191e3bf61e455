/*
 * Opens the player's GLFW window with a 4.1 core, forward-compatible, double-buffered context,
 * makes it current and loads the GL entry points through GLEW. The Window sets itself as the GLFW
 * user pointer, so the static key callback can queue presses into keys_, which TakeKeys empties
 * each frame. A file-scope error callback keeps the last GLFW message for failure reasons.
 * Switching to full screen saves the windowed position and size for the way back.
 */
#include "Window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

namespace lumenplay {

namespace {

// The last GLFW error text. Open clears it, so a message from an earlier attempt is not reported.
std::string lastGlfwError;

void OnGlfwError(int, const char* description) {
  lastGlfwError = description ? description : "unknown GLFW error";
}

std::string GlfwReason(const char* fallback) {
  return lastGlfwError.empty() ? std::string(fallback) : lastGlfwError;
}

}  // namespace

std::unique_ptr<Window> Window::Open(int width, int height, const std::string& title,
                                     bool fullscreen, bool vsync, std::string* error) {
  // The callback is set before glfwInit, so errors during initialisation are captured as well.
  glfwSetErrorCallback(OnGlfwError);
  lastGlfwError.clear();
  if (!glfwInit()) {
    *error = "cannot open a window: " + GlfwReason("GLFW did not start");
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  w->window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (!w->window_) {
    *error =
        "cannot open a window with an OpenGL 4.1 core context: " + GlfwReason("no reason given");
    return nullptr;  // ~Window ends GLFW
  }
  // The user pointer is set before the key callback, so OnKey can find this Window.
  glfwSetWindowUserPointer(w->window_, w.get());
  glfwSetKeyCallback(w->window_, OnKey);
  glfwMakeContextCurrent(w->window_);
  // Swap interval 1 waits for vertical sync, and 0 does not; it applies to the context just made
  // current.
  glfwSwapInterval(vsync ? 1 : 0);

  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  // Besides a success status, three entry points the player needs must be present.
  if (status != GLEW_OK || !glCreateShader || !glGenFramebuffers || !glGenVertexArrays) {
    *error = std::string("cannot load the GL entry points: ") +
             reinterpret_cast<const char*>(glewGetErrorString(status));
    return nullptr;
  }
  // The loader's probing may leave an error behind on a core context.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (fullscreen) w->ToggleFullscreen();
  return w;
}

// glfwTerminate runs even without a window, because Open returns a half-made Window after glfwInit
// has succeeded.
Window::~Window() {
  if (window_) glfwDestroyWindow(window_);
  glfwTerminate();
}

bool Window::ShouldClose() const { return glfwWindowShouldClose(window_); }
void Window::RequestClose() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
void Window::SwapBuffers() { glfwSwapBuffers(window_); }

void Window::FramebufferSize(int* width, int* height) const {
  glfwGetFramebufferSize(window_, width, height);
}

float Window::PixelScale() const {
  int ww = 0, wh = 0, fw = 0, fh = 0;
  glfwGetWindowSize(window_, &ww, &wh);
  glfwGetFramebufferSize(window_, &fw, &fh);
  // A window 800 wide with a framebuffer 1600 wide gives 2.0; a zero width, as when minimised,
  // gives 1.
  return ww > 0 ? static_cast<float>(fw) / ww : 1.0f;
}

void Window::SetSize(int width, int height, bool wait) {
  glfwSetWindowSize(window_, width, height);
  const double until = glfwGetTime() + 5.0;
  int w = 0, h = 0;
  // Polls at 20 ms steps until the size matches or five seconds pass; without wait the size is
  // only requested.
  while (wait && glfwGetTime() < until) {
    glfwGetWindowSize(window_, &w, &h);
    if (w == width && h == height) break;
    glfwWaitEventsTimeout(0.02);
  }
}

void Window::ToggleFullscreen() {
  if (!fullscreen_) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // With no primary monitor or video mode, the window stays windowed and nothing is saved.
    if (!mode) return;
    // The windowed position and size are saved before switching, for the way back.
    glfwGetWindowPos(window_, &windowedX_, &windowedY_);
    glfwGetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    fullscreen_ = true;
  } else {
    glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedWidth_, windowedHeight_,
                         GLFW_DONT_CARE);
    fullscreen_ = false;
  }
}

std::vector<int> Window::TakeKeys() {
  std::vector<int> keys;
  // The swap hands over the queued keys and leaves keys_ empty.
  keys.swap(keys_);
  return keys;
}

void Window::OnKey(GLFWwindow* window, int key, int, int action, int mods) {
  // Only presses count; repeats, releases and presses with Ctrl, Alt or Super are dropped, while
  // Shift is allowed.
  if (action != GLFW_PRESS || (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER))) return;
  // Keys typed into a panel field (the tempo, a slider's text) stay there.
  if (ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard) return;
  if (auto* self = static_cast<Window*>(glfwGetWindowUserPointer(window)))
    self->keys_.push_back(key);
}

}  // namespace lumenplay
