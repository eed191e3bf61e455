// The player's own GL drawing: a program that covers the bound viewport with
// one triangle, and a guard that puts back the bindings the player's passes
// change. Needs a current GL context; constructors throw std::runtime_error.
#pragma once

#include <GL/glew.h>

namespace lumenplay {

// Owns a linked program (a fixed full-viewport vertex stage plus the given
// fragment stage) and the empty vertex array core GL needs to draw it.
class DrawProgram {
 public:
  DrawProgram(const char* fragmentSource, const char* what);
  ~DrawProgram();
  DrawProgram(const DrawProgram&) = delete;
  DrawProgram& operator=(const DrawProgram&) = delete;

  GLuint Program() const { return program_; }
  GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
  // Draws the triangle with the program and vertex array bound; the caller
  // has set the program's uniforms (glUseProgram(Program()) first) and holds
  // a SavedBindings for what it changed.
  void Draw() const;

 private:
  GLuint program_ = 0;
  GLuint vertexArray_ = 0;
};

// Saves the bindings the player's passes touch and restores them on
// destruction: program, vertex array, active unit, the 2D texture on unit 0,
// draw and read framebuffers and the viewport.
class SavedBindings {
 public:
  SavedBindings();
  ~SavedBindings();
  SavedBindings(const SavedBindings&) = delete;
  SavedBindings& operator=(const SavedBindings&) = delete;

 private:
  GLint program_ = 0, vertexArray_ = 0, activeUnit_ = GL_TEXTURE0, texture_ = 0;
  GLint drawFbo_ = 0, readFbo_ = 0;
  GLint viewport_[4] = {0, 0, 0, 0};
};

}  // namespace lumenplay
