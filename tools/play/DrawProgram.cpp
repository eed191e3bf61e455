/*
 * Builds the GL pieces the player's passes draw with: a shader program that pairs a fixed
 * full-viewport vertex stage with a caller's fragment stage, and a guard that saves and restores
 * GL bindings. DrawProgram compiles both stages and links them. It then creates an empty vertex
 * array, so Draw can issue a three-vertex call with no buffers. SavedBindings reads the current
 * bindings in its constructor and writes them back in its destructor, so a pass makes its GL
 * changes inside that object's scope.
 */
#include "DrawProgram.h"

#include <stdexcept>
#include <string>

namespace lumenplay {

namespace {

// Each corner comes from the bits of gl_VertexID: bit 0 shifted to 4 gives x and bit 1 shifted to
// 4 gives y, each minus 1. Vertex 1 gives (4-1, 0-1) = (3,-1) and vertex 2 gives (-1,3), so the
// triangle covers the whole -1..1 square.
const char* const kVertexSource = R"(#version 410 core
void main() {
  // One triangle that covers the viewport: (-1,-1), (3,-1), (-1,3).
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Returns the compiled shader name, or throws with up to 1023 bytes of the compile log prefixed by
// `what`. The failed shader is deleted before the throw.
GLuint Compile(GLenum stage, const char* source, const char* what) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  glDeleteShader(shader);
  throw std::runtime_error(std::string(what) + ": shader does not compile: " + log);
}

}  // namespace

// The vertex stage is compiled first. If the fragment stage then throws, the catch deletes the
// vertex shader and rethrows, because the destructor does not run for a constructor that did not
// finish.
DrawProgram::DrawProgram(const char* fragmentSource, const char* what) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexSource, what);
  GLuint fs = 0;
  try {
    fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, what);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // The program keeps what it needs; the stages are flagged and go with it.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  // On a failed link only the program needs deleting, since the vertex array is not created until
  // after this check.
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program_, sizeof log, nullptr, log);
    glDeleteProgram(program_);
    throw std::runtime_error(std::string(what) + ": program does not link: " + log);
  }
  // A core profile needs some vertex array bound to draw, even with no attributes, because the
  // positions come from gl_VertexID.
  glGenVertexArrays(1, &vertexArray_);
}

DrawProgram::~DrawProgram() {
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteProgram(program_);
}

// The program is not bound here, so the caller must already have it in use with its uniforms set.
void DrawProgram::Draw() const {
  glBindVertexArray(vertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

SavedBindings::SavedBindings() {
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit_);
  // Texture bindings are per unit, so unit 0 is selected to read its 2D binding and the saved
  // active unit is selected again afterwards.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
  glActiveTexture(static_cast<GLenum>(activeUnit_));
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo_);
  glGetIntegerv(GL_VIEWPORT, viewport_);
}

SavedBindings::~SavedBindings() {
  glUseProgram(static_cast<GLuint>(program_));
  glBindVertexArray(static_cast<GLuint>(vertexArray_));
  // Unit 0's texture is rebound while unit 0 is active, and the saved active unit is restored only
  // after that, so it is the unit left active.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
  glActiveTexture(static_cast<GLenum>(activeUnit_));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
}

}  // namespace lumenplay
