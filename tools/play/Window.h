// The player's window through GLFW: an OpenGL 4.1 core context, the keys the
// player reacts to, full screen on and off.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

namespace lumenplay {

class Window {
 public:
  // Opens a window of width x height (screen coordinates) with a current
  // 4.1+ core context and loads the GL entry points. Null with a one-line
  // reason (no display, no such context, ...).
  static std::unique_ptr<Window> Open(int width, int height, const std::string& title,
                                      bool fullscreen, bool vsync, std::string* error);
  ~Window();  // destroys the window and ends GLFW
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GLFWwindow* Handle() const { return window_; }
  bool ShouldClose() const;
  void RequestClose();
  void SwapBuffers();

  void FramebufferSize(int* width, int* height) const;
  // Framebuffer pixels per screen coordinate (1 on most X11 set-ups).
  float PixelScale() const;
  // Sets the size of the window's drawable area, in screen coordinates;
  // `wait` waits (five seconds at most) until the window system has applied it,
  // so a scripted resize takes effect at the frame it names.
  void SetSize(int width, int height, bool wait);
  void ToggleFullscreen();
  bool Fullscreen() const { return fullscreen_; }

  // Keys pressed since the last call (GLFW key codes), not counting those
  // typed into the panel's fields.
  std::vector<int> TakeKeys();
  void PushKey(int key) { keys_.push_back(key); }

 private:
  Window() = default;
  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);

  GLFWwindow* window_ = nullptr;
  bool fullscreen_ = false;
  int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
  std::vector<int> keys_;
};

}  // namespace lumenplay
