#include "ffgl/Shader.h"

#include <algorithm>
#include <cstring>

#include "ffgl/Log.h"
#include "ffgl/ProgramStore.h"
#include "platform/Platform.h"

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
    ReadUniformLocations();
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
  ReadUniformLocations();
  return true;
}

void FFGLShader::ReadUniformLocations() {
  locations_.clear();
  GLint count = 0, longest = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::string name(size_t(std::max(longest, 1)), '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program_, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                       name.data());
    std::string uniform(name.data(), size_t(std::max(length, 0)));
    // Members of uniform blocks have no location.
    const GLint location = glGetUniformLocation(program_, uniform.c_str());
    if (location < 0) continue;
    // An array is looked up by its bare name.
    if (uniform.size() > 3 && uniform.compare(uniform.size() - 3, 3, "[0]") == 0) {
      uniform.resize(uniform.size() - 3);
    }
    locations_.emplace_back(std::move(uniform), location);
  }
  std::sort(locations_.begin(), locations_.end());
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
  locations_.clear();
}

GLint FFGLShader::FindUniform(std::string_view name) const {
  if (name.size() > 3 && name.substr(name.size() - 3) == "[0]") name.remove_suffix(3);
  const auto found = std::lower_bound(locations_.begin(), locations_.end(), name,
                                      [](const std::pair<std::string, GLint>& entry,
                                         std::string_view n) { return entry.first < n; });
  return found != locations_.end() && found->first == name ? found->second : -1;
}

}  // namespace ffglex
