#include "ffgl/Shader.h"

#include <cstring>

#include "ffgl/Log.h"
#include "platform/Platform.h"
#include "ffgl/ProgramStore.h"

namespace ffglex {

bool FFGLShader::Compile(std::string_view vertexText, std::string_view fragmentText) {
  return Compile(vertexText, std::string_view(), fragmentText);
}

GLuint FFGLShader::CompileStage(GLenum stage, std::string_view text, const char* errorPrefix) {
  GLuint shader = glCreateShader(stage);
  if (!shader) return 0;
  const GLchar* source = text.data();
  const GLint length = static_cast<GLint>(text.size());
  glShaderSource(shader, 1, &source, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::string log(logLength > 0 ? size_t(logLength) : 0, '\0');
    if (logLength > 0) glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    FFGLLog((std::string(errorPrefix) + log).c_str());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool FFGLShader::Compile(std::string_view vertexText, std::string_view geometryText,
                         std::string_view fragmentText) {
  if (vertexText.empty()) return false;
  if (fragmentText.empty() && feedbackVaryings_.empty()) return false;

  FreeGLResources();

  void* context = platform::CurrentGLContext();
  std::string key =
      lumen::ProgramStore::MakeSourceKey(vertexText, geometryText, fragmentText, feedbackVaryings_);
  auto& store = lumen::ProgramStore::Instance();
  if (lumen::ProgramEntry* existing = store.AcquireExisting(context, key)) {
    entry_ = existing;
    program_ = existing->program;
    ClearLocationCache();
    return true;
  }

  vertexShader_ = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
  if (!vertexShader_) {
    FreeGLResources();
    return false;
  }
  if (!geometryText.empty()) {
    geometryShader_ = CompileStage(GL_GEOMETRY_SHADER, geometryText, "Geometry Shader error: ");
    if (!geometryShader_) {
      FreeGLResources();
      return false;
    }
  }
  if (!fragmentText.empty()) {
    fragmentShader_ = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
    if (!fragmentShader_) {
      FreeGLResources();
      return false;
    }
  }

  program_ = glCreateProgram();
  if (!program_) {
    FreeGLResources();
    return false;
  }
  glAttachShader(program_, vertexShader_);
  if (geometryShader_) glAttachShader(program_, geometryShader_);
  if (fragmentShader_) glAttachShader(program_, fragmentShader_);
  if (!feedbackVaryings_.empty()) {
    std::vector<const GLchar*> names;
    names.reserve(feedbackVaryings_.size());
    for (const std::string& n : feedbackVaryings_) names.push_back(n.c_str());
    glTransformFeedbackVaryings(program_, GLsizei(names.size()), names.data(),
                                GL_INTERLEAVED_ATTRIBS);
  }
  ClearLocationCache();
  glLinkProgram(program_);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    char log[1024] = {0};
    glGetProgramInfoLog(program_, sizeof log - 1, nullptr, log);
    FFGLLog((std::string("Fragment Shader error: ") + log).c_str());
    FreeGLResources();
    return false;
  }

  // The linked program keeps working without its shader objects.
  for (GLuint* shader : {&vertexShader_, &geometryShader_, &fragmentShader_}) {
    if (*shader) {
      glDetachShader(program_, *shader);
      glDeleteShader(*shader);
      *shader = 0;
    }
  }
  entry_ = store.Add(context, std::move(key), program_);
  return true;
}

void FFGLShader::FreeGLResources() {
  if (entry_) {
    lumen::ProgramEntry* entry = entry_;
    entry_ = nullptr;
    lumen::ProgramStore::Instance().Release(entry);
    program_ = 0;
  }
  for (GLuint* shader : {&vertexShader_, &geometryShader_, &fragmentShader_}) {
    if (*shader) {
      glDeleteShader(*shader);
      *shader = 0;
    }
  }
  if (program_) {
    glDeleteProgram(program_);
    program_ = 0;
  }
  ClearLocationCache();
}

GLint FFGLShader::FindUniform(const char* name) {
  if (!program_ || !name) return -1;
  for (const auto& entry : locations_) {
    if (entry.first == name) return entry.second;
  }
  GLint location = glGetUniformLocation(program_, name);
  locations_.emplace_back(name, location);
  return location;
}

}  // namespace ffglex
