/*
 * Implements the checks run around a plugin call. GLStateCheck::Verify compares the live context
 * with the defaults a plugin must leave and with the framebuffers and viewport taken by Record,
 * collecting one message a problem; glGetError is drained before and after, so errors left pending
 * and errors caused by the queries themselves are reported apart. GLErrorWatch installs its own
 * debug callback for its lifetime, gathering error-type messages, and restores the former callback
 * on destruction. GLObjectCounts tallies live objects per kind by probing names with glIs*, so two
 * snapshots can be subtracted.
 */
#include "host/GLStateCheck.h"

#include <cstdio>

namespace ffglhost {

namespace {

// Starts at 0, so a query that writes nothing yields 0.
GLint GetInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Prints at least four hex digits: 0x1A becomes "0x001A", 0x12345 stays "0x12345"; 16 chars hold
// any 32-bit value with prefix and terminator.
std::string Hex(GLenum value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(value));
  return buffer;
}

// Known error codes get their names; anything else falls back to hex.
std::string ErrorName(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    case GL_STACK_UNDERFLOW:
      return "GL_STACK_UNDERFLOW";
    case GL_STACK_OVERFLOW:
      return "GL_STACK_OVERFLOW";
    default:
      return Hex(error);
  }
}

// Drains glGetError (bounded: a lost context may answer forever).
void DrainErrors(std::vector<std::string>& out, const std::string& prefix) {
  // Stops at the first GL_NO_ERROR; a context that keeps answering with errors adds at most 32
  // messages.
  for (int i = 0; i < 32; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    out.push_back(prefix + ErrorName(error));
  }
}

// Pairs a GL enum to query with the text used in messages.
struct Named {
  GLenum name;
  const char* text;
};

// Binding queries, one per texture target, asked on every unit in Verify.
const Named kTextureTargets[] = {
    {GL_TEXTURE_BINDING_1D, "GL_TEXTURE_1D"},
    {GL_TEXTURE_BINDING_2D, "GL_TEXTURE_2D"},
    {GL_TEXTURE_BINDING_3D, "GL_TEXTURE_3D"},
    {GL_TEXTURE_BINDING_1D_ARRAY, "GL_TEXTURE_1D_ARRAY"},
    {GL_TEXTURE_BINDING_2D_ARRAY, "GL_TEXTURE_2D_ARRAY"},
    {GL_TEXTURE_BINDING_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
    {GL_TEXTURE_BINDING_CUBE_MAP, "GL_TEXTURE_CUBE_MAP"},
    {GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, "GL_TEXTURE_CUBE_MAP_ARRAY"},
    {GL_TEXTURE_BINDING_BUFFER, "GL_TEXTURE_BUFFER"},
    {GL_TEXTURE_BINDING_2D_MULTISAMPLE, "GL_TEXTURE_2D_MULTISAMPLE"},
    {GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, "GL_TEXTURE_2D_MULTISAMPLE_ARRAY"},
};

const Named kBufferBindings[] = {
    {GL_ARRAY_BUFFER_BINDING, "array buffer"},
    {GL_ELEMENT_ARRAY_BUFFER_BINDING, "element array buffer"},
    {GL_UNIFORM_BUFFER_BINDING, "uniform buffer"},
    {GL_PIXEL_PACK_BUFFER_BINDING, "pixel pack buffer"},
    {GL_PIXEL_UNPACK_BUFFER_BINDING, "pixel unpack buffer"},
    {GL_COPY_READ_BUFFER_BINDING, "copy read buffer"},
    {GL_COPY_WRITE_BUFFER_BINDING, "copy write buffer"},
    {GL_TEXTURE_BUFFER, "texture buffer"},  // same value as GL_TEXTURE_BUFFER_BINDING
    {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, "transform feedback buffer"},
};

// Capabilities a plugin must leave off; glIsEnabled on GL_BLEND reports draw buffer 0 only.
const Named kDisabledCaps[] = {
    {GL_BLEND, "GL_BLEND"},
    {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
    {GL_STENCIL_TEST, "GL_STENCIL_TEST"},
    {GL_SCISSOR_TEST, "GL_SCISSOR_TEST"},
    {GL_CULL_FACE, "GL_CULL_FACE"},
};

}  // namespace

// ------------------------------------------------------------------ GLStateCheck

void GLStateCheck::Record() {
  // Both framebuffer bindings are kept, since draw and read may differ.
  drawFbo_ = static_cast<GLuint>(GetInt(GL_DRAW_FRAMEBUFFER_BINDING));
  readFbo_ = static_cast<GLuint>(GetInt(GL_READ_FRAMEBUFFER_BINDING));
  glGetIntegerv(GL_VIEWPORT, viewport_);
}

std::vector<std::string> GLStateCheck::Verify() const {
  std::vector<std::string> out;
  // Errors first, before any query of ours could add one.
  DrainErrors(out, "GL error pending: ");

  // Each nonzero value adds a line such as "vertex array is 3, expected 0".
  auto expectZero = [&out](GLenum name, const std::string& what) {
    const GLint value = GetInt(name);
    if (value != 0) out.push_back(what + " is " + std::to_string(value) + ", expected 0");
  };
  expectZero(GL_CURRENT_PROGRAM, "current program");
  expectZero(GL_PROGRAM_PIPELINE_BINDING, "program pipeline");
  expectZero(GL_VERTEX_ARRAY_BINDING, "vertex array");
  expectZero(GL_TRANSFORM_FEEDBACK_BINDING, "transform feedback object");
  for (const Named& b : kBufferBindings) expectZero(b.name, std::string(b.text) + " binding");
  // The general uniform-buffer binding was checked above; these are the indexed slots, each of
  // which must be empty too.
  const GLint uniformSlots = GetInt(GL_MAX_UNIFORM_BUFFER_BINDINGS);
  for (GLint i = 0; i < uniformSlots; ++i) {
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, static_cast<GLuint>(i), &buffer);
    if (buffer != 0)
      out.push_back("uniform buffer binding point " + std::to_string(i) + " holds buffer " +
                    std::to_string(buffer));
  }

  for (const Named& cap : kDisabledCaps)
    if (glIsEnabled(cap.name)) out.push_back(std::string(cap.text) + " is enabled");
  const GLint drawBuffers = GetInt(GL_MAX_DRAW_BUFFERS);
  // Starts at 1 because index 0 was covered by the glIsEnabled(GL_BLEND) check above.
  for (GLint i = 1; i < drawBuffers; ++i)
    if (glIsEnabledi(GL_BLEND, static_cast<GLuint>(i)))
      out.push_back("GL_BLEND is enabled for draw buffer " + std::to_string(i));
  // Starts all true so a failed query does not report masking.
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) out.push_back("colour writes are masked");

  // Saved before the loop below switches units and restored after it, so Verify does not itself
  // leave a wrong active unit.
  const GLint activeUnit = GetInt(GL_ACTIVE_TEXTURE);
  if (activeUnit != GL_TEXTURE0)
    out.push_back("active texture unit is " + std::to_string(activeUnit - GL_TEXTURE0) +
                  ", expected 0");
  const GLint units = GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  // Texture and sampler bindings are per unit, so each unit is made active in turn; with 32 units
  // and 11 targets that is 352 binding queries plus 32 sampler queries.
  for (GLint unit = 0; unit < units; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (const Named& target : kTextureTargets) {
      const GLint texture = GetInt(target.name);
      if (texture != 0)
        out.push_back("texture unit " + std::to_string(unit) + ": texture " +
                      std::to_string(texture) + " bound to " + target.text);
    }
    const GLint sampler = GetInt(GL_SAMPLER_BINDING);
    if (sampler != 0)
      out.push_back("texture unit " + std::to_string(unit) + ": sampler " +
                    std::to_string(sampler) + " bound");
  }
  glActiveTexture(static_cast<GLenum>(activeUnit));

  // Compared with the recorded values, not with 0, since the host's own FBO is expected to stay
  // bound.
  const GLuint draw = static_cast<GLuint>(GetInt(GL_DRAW_FRAMEBUFFER_BINDING));
  const GLuint read = static_cast<GLuint>(GetInt(GL_READ_FRAMEBUFFER_BINDING));
  if (draw != drawFbo_)
    out.push_back("draw framebuffer is " + std::to_string(draw) + ", host had " +
                  std::to_string(drawFbo_));
  if (read != readFbo_)
    out.push_back("read framebuffer is " + std::to_string(read) + ", host had " +
                  std::to_string(readFbo_));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A mismatch reads like "viewport is 0,0 128x72, host had 0,0 256x144".
  if (viewport[0] != viewport_[0] || viewport[1] != viewport_[1] || viewport[2] != viewport_[2] ||
      viewport[3] != viewport_[3]) {
    auto text = [](const GLint* v) {
      return std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" +
             std::to_string(v[3]);
    };
    out.push_back("viewport is " + text(viewport) + ", host had " + text(viewport_));
  }
  // Errors raised by the queries above are labelled apart from errors left by the plugin.
  DrainErrors(out, "the state check itself raised ");
  return out;
}

// Empty input yields an empty string; no trailing newline.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

// ------------------------------------------------------------------ GLErrorWatch

GLErrorWatch::GLErrorWatch() {
  // Major and minor merged into one number, so 4.1 gives 401 and 4.3 gives 403.
  const GLint version = GetInt(GL_MAJOR_VERSION) * 100 + GetInt(GL_MINOR_VERSION);
  // Function pointers are tested first because GLEW leaves them null when the driver lacks them;
  // without the debug API the watch relies on glGetError alone.
  const bool available = glDebugMessageCallback && glDebugMessageControl &&
                         (version >= 403 || glewIsSupported("GL_KHR_debug"));
  if (!available) return;
  void* callback = nullptr;
  void* user = nullptr;
  // The existing callback and switches are saved so the destructor can put them back.
  glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
  glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &user);
  previousCallback_ = reinterpret_cast<GLDEBUGPROC>(callback);
  previousUser_ = user;
  previousOutput_ = glIsEnabled(GL_DEBUG_OUTPUT);
  previousSync_ = glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // Passes this as the user pointer, so the watch must stay at one address while installed;
  // copying is deleted.
  glDebugMessageCallback(&GLErrorWatch::OnMessage, this);
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output makes the callback run inside the failing GL call, so each message is
  // appended before that call returns.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // Set last, so the destructor undoes only a completed installation.
  installed_ = true;
}

GLErrorWatch::~GLErrorWatch() {
  if (!installed_) return;
  glDebugMessageCallback(previousCallback_, previousUser_);
  // Switches that were already on stay on; only those this watch turned on are turned off.
  if (!previousOutput_) glDisable(GL_DEBUG_OUTPUT);
  if (!previousSync_) glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
}

void GLAPIENTRY GLErrorWatch::OnMessage(GLenum, GLenum type, GLuint id, GLenum, GLsizei length,
                                        const GLchar* message, const void* user) {
  // Messages of any type but error are ignored.
  if (type != GL_DEBUG_TYPE_ERROR) return;
  auto* self = static_cast<GLErrorWatch*>(const_cast<void*>(user));
  std::string text = "GL debug error " + std::to_string(id) + ": ";
  // A negative length means a null-terminated message; otherwise exactly length characters are
  // copied.
  if (message)
    text += length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message);
  self->errors_.push_back(text);
}

std::vector<std::string> GLErrorWatch::Errors() {
  // Pending glGetError codes are appended to errors_ itself, so they stay in the list and later
  // calls return them again.
  DrainErrors(errors_, "glGetError: ");
  return errors_;
}

// ------------------------------------------------------------------ object counts

int GLObjectCounts::Total() const {
  return programs + shaders + textures + framebuffers + renderbuffers + buffers + vertexArrays +
         queries + samplers + programPipelines + transformFeedbacks;
}

namespace {
template <typename F>
void ForEachKind(const GLObjectCounts& c, F&& f) {
  f("programs", c.programs);
  f("shaders", c.shaders);
  f("textures", c.textures);
  f("framebuffers", c.framebuffers);
  f("renderbuffers", c.renderbuffers);
  f("buffers", c.buffers);
  f("vertex arrays", c.vertexArrays);
  f("queries", c.queries);
  f("samplers", c.samplers);
  f("program pipelines", c.programPipelines);
  f("transform feedbacks", c.transformFeedbacks);
}
}  // namespace

std::string GLObjectCounts::ToString() const {
  std::string text;
  ForEachKind(*this, [&text](const char* name, int count) {
    // Zero kinds are skipped, but a difference with negative counts still shows them, such as
    // "textures -1".
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::string(name) + " " + std::to_string(count);
  });
  return text.empty() ? "none" : text;
}

bool GLObjectCounts::operator==(const GLObjectCounts& o) const {
  return programs == o.programs && shaders == o.shaders && textures == o.textures &&
         framebuffers == o.framebuffers && renderbuffers == o.renderbuffers &&
         buffers == o.buffers && vertexArrays == o.vertexArrays && queries == o.queries &&
         samplers == o.samplers && programPipelines == o.programPipelines &&
         transformFeedbacks == o.transformFeedbacks;
}

// A snapshot after a plugin call minus one taken before gives growth per kind; positive values are
// objects created and not deleted.
GLObjectCounts GLObjectCounts::operator-(const GLObjectCounts& o) const {
  GLObjectCounts d;
  d.programs = programs - o.programs;
  d.shaders = shaders - o.shaders;
  d.textures = textures - o.textures;
  d.framebuffers = framebuffers - o.framebuffers;
  d.renderbuffers = renderbuffers - o.renderbuffers;
  d.buffers = buffers - o.buffers;
  d.vertexArrays = vertexArrays - o.vertexArrays;
  d.queries = queries - o.queries;
  d.samplers = samplers - o.samplers;
  d.programPipelines = programPipelines - o.programPipelines;
  d.transformFeedbacks = transformFeedbacks - o.transformFeedbacks;
  return d;
}

GLObjectCounts CountLiveGLObjects(GLuint maxName) {
  GLObjectCounts c;
  // Name 0 is never an object, so probing starts at 1; names above maxName go uncounted. Every
  // name is tested against every kind, so the default costs 4096 times 11 queries.
  for (GLuint name = 1; name <= maxName; ++name) {
    c.programs += glIsProgram(name) ? 1 : 0;
    c.shaders += glIsShader(name) ? 1 : 0;
    c.textures += glIsTexture(name) ? 1 : 0;
    c.framebuffers += glIsFramebuffer(name) ? 1 : 0;
    c.renderbuffers += glIsRenderbuffer(name) ? 1 : 0;
    c.buffers += glIsBuffer(name) ? 1 : 0;
    c.vertexArrays += glIsVertexArray(name) ? 1 : 0;
    c.queries += glIsQuery(name) ? 1 : 0;
    c.samplers += glIsSampler(name) ? 1 : 0;
    c.programPipelines += glIsProgramPipeline(name) ? 1 : 0;
    c.transformFeedbacks += glIsTransformFeedback(name) ? 1 : 0;
  }
  return c;
}

}  // namespace ffglhost
