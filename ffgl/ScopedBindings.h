// Bindings that undo themselves at the end of a scope. Each restores the
// state hosts hand over (nothing bound, unit 0 active), except the
// framebuffer binding, which restores the framebuffers it was told or found.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedFBOBinding {
 public:
  // Binds `fbo` for drawing and reading; the end rebinds `restoreDraw` and
  // `restoreRead` (the frame pipeline knows the host's framebuffers, so it
  // does not query GL for every pass).
  ScopedFBOBinding(GLuint fbo, GLuint restoreDraw, GLuint restoreRead)
      : restoreDraw_(restoreDraw), restoreRead_(restoreRead) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
  // Records the framebuffers bound now and rebinds them at the end.
  explicit ScopedFBOBinding(GLuint fbo) {
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    restoreDraw_ = GLuint(draw);
    restoreRead_ = GLuint(read);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
  ~ScopedFBOBinding() { EndScope(); }
  void EndScope() {
    if (ended_) return;
    ended_ = true;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, restoreDraw_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, restoreRead_);
  }
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLuint restoreDraw_ = 0;
  GLuint restoreRead_ = 0;
  bool ended_ = false;
};

// Switches the stencil test on with `func` against `ref` and `pass` as the
// operation where it passes; the end switches it off and puts the function,
// operations and write mask back to the state hosts hand over.
class ScopedStencilTest {
 public:
  ScopedStencilTest(GLenum func, GLint ref, GLenum pass) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(func, ref, 0xffu);
    glStencilOp(GL_KEEP, GL_KEEP, pass);
  }
  ~ScopedStencilTest() {
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_STENCIL_TEST);
  }
  ScopedStencilTest(const ScopedStencilTest&) = delete;
  ScopedStencilTest& operator=(const ScopedStencilTest&) = delete;
};

class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
  ~ScopedShaderBinding() { glUseProgram(0); }
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Selects texture unit `unit` (0-based); the end selects unit 0 again.
class ScopedActiveTextureUnit {
 public:
  explicit ScopedActiveTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
  ~ScopedActiveTextureUnit() { glActiveTexture(GL_TEXTURE0); }
  ScopedActiveTextureUnit(const ScopedActiveTextureUnit&) = delete;
  ScopedActiveTextureUnit& operator=(const ScopedActiveTextureUnit&) = delete;
};

// Binds a texture on the active unit; the end binds 0 on the unit that is
// active then, so scopes must nest with their unit scopes.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) {
    glBindTexture(target, texture);
  }
  ~ScopedTextureBinding() { glBindTexture(target_, 0); }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLenum target_;
};

// Unit + 2D texture in one scope, for pass inputs.
class ScopedSamplerBinding {
 public:
  ScopedSamplerBinding(GLuint unit, GLuint texture) : unit_(unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  ~ScopedSamplerBinding() {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  ScopedSamplerBinding(const ScopedSamplerBinding&) = delete;
  ScopedSamplerBinding& operator=(const ScopedSamplerBinding&) = delete;

 private:
  GLuint unit_;
};

class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }
  ~ScopedVAOBinding() { glBindVertexArray(0); }
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

}  // namespace ffglex
