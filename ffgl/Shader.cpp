/*
 * Compiles GL programs through the shared ProgramStore. StartCompile either reuses a program
 * already listed for the current context and the same sources, or hands every stage and the link
 * to the driver and lists the program as pending; FinishCompile later reads the compile and link
 * results, records them in the store and loads the uniform locations. CompileDone lets a caller
 * poll a pending compile without blocking where the driver can report completion. FreeGLResources
 * gives the shared entry back, and the warm-state calls forward to the store.
 */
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

namespace {

// The driver compiles in the background and can say when it is done.
bool DriverCompilesInBackground() {
  return GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
}

// A shader object with its text handed to the driver; 0 when GL made none.
GLuint StartStage(GLenum stage, std::string_view text) {
  GLuint shader = glCreateShader(stage);
  if (!shader) return 0;
  const GLchar* source = text.data();
  const GLint length = static_cast<GLint>(text.size());
  // An explicit length is passed because a string_view need not end in NUL.
  glShaderSource(shader, 1, &source, &length);
  glCompileShader(shader);
  return shader;
}

// Whether the stage compiled; logs the driver's message when it did not.
bool StageCompiled(GLuint shader, const char* errorPrefix) {
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  GLint logLength = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  // The driver's length includes the terminating NUL; the strlen resize drops it and anything
  // after it.
  std::string log(logLength > 0 ? size_t(logLength) : 0, '\0');
  if (logLength > 0) glGetShaderInfoLog(shader, logLength, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  FFGLLog((std::string(errorPrefix) + log).c_str());
  return false;
}

// The result of a started compile: every stage compiled (the first that did
// not is logged) and the program linked (logged when not).
bool ProgramLinked(const lumen::ProgramEntry& entry) {
  static const char* const kPrefixes[3] = {
      "Vertex Shader error: ", "Geometry Shader error: ", "Fragment Shader error: "};
  // Stops at the first stage that failed, so one failed compile logs one message.
  for (int stage = 0; stage < 3; ++stage) {
    if (entry.shaders[stage] && !StageCompiled(entry.shaders[stage], kPrefixes[stage])) {
      return false;
    }
  }
  GLint linked = GL_FALSE;
  glGetProgramiv(entry.program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return true;
  char log[1024] = {0};
  // At most 1023 characters are written, and the zeroed buffer keeps the log terminated.
  glGetProgramInfoLog(entry.program, sizeof log - 1, nullptr, log);
  FFGLLog((std::string("Fragment Shader error: ") + log).c_str());
  return false;
}

}  // namespace

bool FFGLShader::Compile(std::string_view vertexText, std::string_view geometryText,
                         std::string_view fragmentText) {
  return StartCompile(vertexText, geometryText, fragmentText) && FinishCompile();
}

bool FFGLShader::StartCompile(std::string_view vertexText, std::string_view geometryText,
                              std::string_view fragmentText) {
  if (vertexText.empty()) return false;
  // The fragment text may be empty only when varyings are captured.
  if (fragmentText.empty() && feedbackVaryings_.empty()) return false;

  // Any earlier entry is given back first, so one shader holds at most one use.
  FreeGLResources();

  void* context = platform::CurrentGLContext();
  std::string key =
      lumen::ProgramStore::MakeSourceKey(vertexText, geometryText, fragmentText, feedbackVaryings_);
  auto& store = lumen::ProgramStore::Instance();
  if (lumen::ProgramEntry* existing = store.AcquireExisting(context, key)) {
    entry_ = existing;
    // A shared entry that is still pending leaves program_ at 0; FinishCompile completes it later.
    if (existing->link == lumen::ProgramEntry::Link::kLinked) {
      program_ = existing->program;
      ReadUniformLocations();
    }
    return true;
  }

  // Every stage and the link are handed to the driver before any result is
  // asked for: a driver that compiles in the background overlaps them.
  GLuint shaders[3] = {StartStage(GL_VERTEX_SHADER, vertexText),
                       geometryText.empty() ? 0 : StartStage(GL_GEOMETRY_SHADER, geometryText),
                       fragmentText.empty() ? 0 : StartStage(GL_FRAGMENT_SHADER, fragmentText)};
  // Every non-empty stage needs a shader object; for example, a geometry text whose object GL did
  // not make fails here.
  const bool made =
      shaders[0] && (geometryText.empty() || shaders[1]) && (fragmentText.empty() || shaders[2]);
  const GLuint program = made ? glCreateProgram() : 0;
  // On failure the shader objects are deleted, nothing is listed, and entry_ stays null after
  // FreeGLResources.
  if (!program) {
    for (GLuint shader : shaders) {
      if (shader) glDeleteShader(shader);
    }
    return false;
  }
  for (GLuint shader : shaders) {
    if (shader) glAttachShader(program, shader);
  }
  // Varyings take effect only at link, so they are set just before glLinkProgram.
  if (!feedbackVaryings_.empty()) {
    std::vector<const GLchar*> names;
    names.reserve(feedbackVaryings_.size());
    for (const std::string& n : feedbackVaryings_) names.push_back(n.c_str());
    glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(),
                                GL_INTERLEAVED_ATTRIBS);
  }
  glLinkProgram(program);
  entry_ = store.AddPending(context, std::move(key), program, shaders);
  return true;
}

bool FFGLShader::CompileDone() const {
  // Answers true whenever waiting cannot be avoided or is over: nothing pending, the entry already
  // settled by another holder, or a driver that cannot report completion, in which case
  // FinishCompile blocks.
  if (!CompilePending()) return true;
  if (entry_->link != lumen::ProgramEntry::Link::kPending) return true;
  if (!DriverCompilesInBackground()) return true;
  GLint done = GL_FALSE;
  glGetProgramiv(entry_->program, GL_COMPLETION_STATUS_KHR, &done);
  return done == GL_TRUE;
}

bool FFGLShader::FinishCompile() {
  if (program_) return true;
  if (!entry_) return false;
  auto& store = lumen::ProgramStore::Instance();
  // Only the first holder to finish a pending entry reads the results; later holders find kLinked
  // or kFailed and skip this block.
  if (entry_->link == lumen::ProgramEntry::Link::kPending) {
    const bool linked = ProgramLinked(*entry_);
    if (linked) {
      // The linked program keeps working without its shader objects.
      for (GLuint& shader : entry_->shaders) {
        if (shader) {
          glDetachShader(entry_->program, shader);
          glDeleteShader(shader);
          shader = 0;
        }
      }
    }
    store.SetLink(entry_,
                  linked ? lumen::ProgramEntry::Link::kLinked : lumen::ProgramEntry::Link::kFailed);
  }
  // A failed link gives back this shader's use; the entry stays listed until every holder releases
  // it, but AcquireExisting passes it over.
  if (entry_->link != lumen::ProgramEntry::Link::kLinked) {
    FreeGLResources();
    return false;
  }
  program_ = entry_->program;
  ReadUniformLocations();
  return true;
}

void FFGLShader::ReadUniformLocations() {
  locations_.clear();
  GLint count = 0, longest = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  // At least one character, so data() is valid even with no active uniforms.
  std::string name(size_t(std::max(longest, 1)), '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program_, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                       name.data());
    // The returned length excludes the NUL, so the name is cut to its real size.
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
  // Sorted by name so that FindUniform can binary-search.
  std::sort(locations_.begin(), locations_.end());
}

void FFGLShader::FreeGLResources() {
  if (entry_) {
    lumen::ProgramEntry* entry = entry_;
    // entry_ is cleared before Release, which may delete the entry, so this shader keeps no
    // pointer to freed memory.
    entry_ = nullptr;
    lumen::ProgramStore::Instance().Release(entry);
  }
  program_ = 0;
  locations_.clear();
}

bool FFGLShader::IsWarm(const DrawState& state) const {
  // A shader with no linked program is never warm.
  return program_ != 0 && lumen::ProgramStore::Instance().IsWarm(entry_, state);
}

void FFGLShader::MarkWarm(const DrawState& state) {
  if (program_ != 0) lumen::ProgramStore::Instance().MarkWarm(entry_, state);
}

GLint FFGLShader::FindUniform(std::string_view name) const {
  // The same "[0]" stripping as ReadUniformLocations, so "weights[0]" and "weights" find one
  // location; a missing name gives -1, the same value GL ignores when setting.
  if (name.size() > 3 && name.substr(name.size() - 3) == "[0]") name.remove_suffix(3);
  const auto found = std::lower_bound(locations_.begin(), locations_.end(), name,
                                      [](const std::pair<std::string, GLint>& entry,
                                         std::string_view n) { return entry.first < n; });
  return found != locations_.end() && found->first == name ? found->second : -1;
}

}  // namespace ffglex
