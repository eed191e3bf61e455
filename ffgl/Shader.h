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
  // Returns the program to the store and deletes anything this object owns.
  void FreeGLResources();

  bool IsReady() const { return program_ != 0; }
  GLuint GetGLID() const { return program_; }

  // Location of a uniform, from the table of the program's active uniforms
  // read once when it was linked or acquired (no GL call); a name the
  // program lacks, or one the compiler dropped, gives -1, which GL ignores.
  // An array answers to its name with or without "[0]".
  GLint FindUniform(std::string_view name) const;

  void Set(std::string_view name, float v) const { glUniform1f(FindUniform(name), v); }
  void Set(std::string_view name, int v) const { glUniform1i(FindUniform(name), v); }
  void Set(std::string_view name, float x, float y) const {
    glUniform2f(FindUniform(name), x, y);
  }
  void Set(std::string_view name, float x, float y, float z, float w) const {
    glUniform4f(FindUniform(name), x, y, z, w);
  }

  void SetFeedbackVaryings(std::vector<std::string> names) { feedbackVaryings_ = std::move(names); }

 private:
  GLuint CompileStage(GLenum stage, std::string_view text, const char* errorPrefix);
  // Reads the name and location of every active uniform of the program.
  void ReadUniformLocations();

  GLuint vertexShader_ = 0;
  GLuint geometryShader_ = 0;
  GLuint fragmentShader_ = 0;
  GLuint program_ = 0;
  lumen::ProgramEntry* entry_ = nullptr;
  std::vector<std::string> feedbackVaryings_;
  // Active uniforms by name, sorted for the look-up.
  std::vector<std::pair<std::string, GLint>> locations_;
};

}  // namespace ffglex
