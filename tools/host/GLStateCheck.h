// Checks a host runs around plugin calls: the context comes back in the state
// the host handed over, no GL error was raised, and no GL object was left.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace ffglhost {

// Records the host's framebuffers and viewport before a plugin call and
// verifies the context state after it:
//  - no GL error pending (glGetError);
//  - program 0, program pipeline 0, vertex array 0;
//  - active texture unit GL_TEXTURE0 and, on every unit, no texture bound on
//    any target and no sampler bound;
//  - no array, element, uniform, pixel pack/unpack, copy read/write, texture,
//    transform feedback buffer bound;
//  - blend, depth, stencil, scissor, cull face disabled; colour writes on;
//  - the recorded draw/read framebuffers and viewport.
// Verify() restores the active unit it changes while looking.
class GLStateCheck {
 public:
  GLStateCheck() { Record(); }
  void Record();  // (re)record framebuffers and viewport
  // Human-readable violations; empty when the state is clean.
  std::vector<std::string> Verify() const;

  GLuint DrawFramebuffer() const { return drawFbo_; }
  GLuint ReadFramebuffer() const { return readFbo_; }

 private:
  GLuint drawFbo_ = 0;
  GLuint readFbo_ = 0;
  GLint viewport_[4] = {0, 0, 0, 0};
};

// Joins violations into one message, one per line.
std::string JoinLines(const std::vector<std::string>& lines);

// Collects GL errors raised while it lives: GL_DEBUG_TYPE_ERROR messages
// through the debug callback (when GL 4.3 / KHR_debug is there; debug output
// is switched on for its lifetime) plus whatever glGetError holds at the end.
// Restores the previous callback and debug-output switches.
class GLErrorWatch {
 public:
  GLErrorWatch();
  ~GLErrorWatch();
  GLErrorWatch(const GLErrorWatch&) = delete;
  GLErrorWatch& operator=(const GLErrorWatch&) = delete;

  // Errors so far (drains glGetError into the list). Empty = none.
  std::vector<std::string> Errors();
  bool UsesDebugCallback() const { return installed_; }

 private:
  static void GLAPIENTRY OnMessage(GLenum source, GLenum type, GLuint id, GLenum severity,
                                   GLsizei length, const GLchar* message, const void* user);
  bool installed_ = false;
  GLDEBUGPROC previousCallback_ = nullptr;
  const void* previousUser_ = nullptr;
  bool previousOutput_ = false;
  bool previousSync_ = false;
  std::vector<std::string> errors_;
};

// Live GL objects by kind, counted by asking glIs* for names 1..maxName.
// (A generated but never bound name does not count as an object yet.)
struct GLObjectCounts {
  int programs = 0;
  int shaders = 0;
  int textures = 0;
  int framebuffers = 0;
  int renderbuffers = 0;
  int buffers = 0;
  int vertexArrays = 0;
  int queries = 0;
  int samplers = 0;
  int programPipelines = 0;
  int transformFeedbacks = 0;

  int Total() const;
  std::string ToString() const;  // e.g. "programs 2, textures 5" (kinds with a count only)
  bool operator==(const GLObjectCounts& other) const;
  bool operator!=(const GLObjectCounts& other) const { return !(*this == other); }
  GLObjectCounts operator-(const GLObjectCounts& other) const;
};

GLObjectCounts CountLiveGLObjects(GLuint maxName = 4096);

}  // namespace ffglhost
