// A GL program held by one user. Compiling goes through the process-wide
// program store, so identical sources in one context are linked once.
// Destroying the object makes no GL call: release it with FreeGLResources()
// while its context is current.
#pragma once

#include <GL/glew.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ffgl/DrawState.h"

namespace lumen {
struct ProgramEntry;
}

namespace ffglex {

class FFGLShader {
 public:
  FFGLShader() = default;
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;
  ~FFGLShader() = default;

  // Vertex text is required; the fragment text may be empty only when
  // transform-feedback varyings are set. Logs compile and link errors.
  bool Compile(std::string_view vertexText, std::string_view fragmentText);
  bool Compile(std::string_view vertexText, std::string_view geometryText,
               std::string_view fragmentText);

  // The same in two steps, so that the wait falls where it costs nothing.
  // StartCompile hands the texts to the driver and returns without asking
  // for the result: a driver with GL_KHR_parallel_shader_compile (or the ARB
  // form) compiles them in the background, any other does the work right
  // there. Sources already listed in the store (linked or still compiling)
  // are shared instead. False only for unusable texts or when GL makes no
  // object (nothing is logged then).
  bool StartCompile(std::string_view vertexText, std::string_view geometryText,
                    std::string_view fragmentText);
  // A started compile whose result is not taken yet.
  bool CompilePending() const { return entry_ != nullptr && program_ == 0; }
  // Whether FinishCompile would return without waiting for the driver.
  bool CompileDone() const;
  // Takes the result of a started compile, waiting for the driver when it
  // is not done: true when linked (the program is usable), false after a
  // compile or link error (logged as by Compile; the object is empty).
  // True at once for a program that is ready.
  bool FinishCompile();

  // Returns the program to the store and deletes anything this object owns.
  void FreeGLResources();

  bool IsReady() const { return program_ != 0; }
  GLuint GetGLID() const { return program_; }

  // Whether the program was drawn once with `state` in this context (by any
  // holder of the same program), and the mark that it now was.
  bool IsWarm(const DrawState& state) const;
  void MarkWarm(const DrawState& state);

  // Location of a uniform, from the table of the program's active uniforms
  // read once when it was linked or acquired (no GL call); a name the
  // program lacks, or one the compiler dropped, gives -1, which GL ignores.
  // An array answers to its name with or without "[0]".
  GLint FindUniform(std::string_view name) const;

  void Set(std::string_view name, float v) const { glUniform1f(FindUniform(name), v); }
  void Set(std::string_view name, int v) const { glUniform1i(FindUniform(name), v); }
  void Set(std::string_view name, float x, float y) const { glUniform2f(FindUniform(name), x, y); }
  void Set(std::string_view name, float x, float y, float z, float w) const {
    glUniform4f(FindUniform(name), x, y, z, w);
  }

  void SetFeedbackVaryings(std::vector<std::string> names) { feedbackVaryings_ = std::move(names); }

 private:
  // Reads the name and location of every active uniform of the program.
  void ReadUniformLocations();

  GLuint program_ = 0;  // set once the program is linked
  lumen::ProgramEntry* entry_ = nullptr;
  std::vector<std::string> feedbackVaryings_;
  // Active uniforms by name, sorted for the look-up.
  std::vector<std::pair<std::string, GLint>> locations_;
};

}  // namespace ffglex
