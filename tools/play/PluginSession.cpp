/*
 * Hosts one loaded plugin library for the player. Open loads and initialises it, reads its panel
 * model and gives each parameter a host value taken from its default. Start, Resize, Recreate and
 * Stop manage a single instance and the HostFramebuffer it draws into, and liveInstances_ follows
 * each instantiate and de-instantiate. ProcessFrame sends time, beat and trigger pulses, then
 * times the process call with a ring of elapsed-time queries. Every plugin call passes through
 * Checked, which can verify the context and restore the host's bindings. A GL context must be
 * current for all of this, and the destructor stops the instance before it de-initialises.
 */
#include "PluginSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lumenplay {

namespace ff = ffglhost::ff;

namespace {

// Puts the context back into the state a host hands over, after a plugin
// left it otherwise, so one misbehaving call does not spoil the frames after
// it (and is reported once, not on every later call).
void RestoreHostState(GLuint drawFbo, GLuint readFbo, const GLint viewport[4]) {
  glUseProgram(0);
  glBindVertexArray(0);
  glBindProgramPipeline(0);
  // Every unit up to the combined maximum is cleared for every listed target, so a texture or
  // sampler the plugin left on a high unit is dropped too.
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  const GLenum targets[] = {GL_TEXTURE_1D,
                            GL_TEXTURE_2D,
                            GL_TEXTURE_3D,
                            GL_TEXTURE_1D_ARRAY,
                            GL_TEXTURE_2D_ARRAY,
                            GL_TEXTURE_RECTANGLE,
                            GL_TEXTURE_CUBE_MAP,
                            GL_TEXTURE_CUBE_MAP_ARRAY,
                            GL_TEXTURE_BUFFER,
                            GL_TEXTURE_2D_MULTISAMPLE,
                            GL_TEXTURE_2D_MULTISAMPLE_ARRAY};
  for (GLint unit = 0; unit < units; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    for (GLenum target : targets) glBindTexture(target, 0);
    glBindSampler(static_cast<GLuint>(unit), 0);
  }
  // Unit 0 is made active again after the loop, which left the last unit active.
  glActiveTexture(GL_TEXTURE0);
  const GLenum buffers[] = {
      GL_ARRAY_BUFFER,      GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
      GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER,  GL_COPY_READ_BUFFER,
      GL_COPY_WRITE_BUFFER, GL_TEXTURE_BUFFER,       GL_TRANSFORM_FEEDBACK_BUFFER};
  for (GLenum target : buffers) glBindBuffer(target, 0);
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The framebuffers go back to the ones Checked passes in from its state check, not to zero,
  // because the host's output framebuffer is normally bound around plugin calls.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // Drains errors raised by the plugin or by the resets above, so the next Checked does not report
  // them as the player's own.
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

std::unique_ptr<PluginSession> PluginSession::Open(const std::string& path, bool check,
                                                   std::string* error) {
  // The session exists before loading, so check_ already governs the initialise and panel calls
  // below.
  std::unique_ptr<PluginSession> session(new PluginSession());
  session->check_ = check;
  std::string reason;
  session->library_ = ffglhost::PluginLibrary::Load(path, &reason);
  if (!session->library_) {
    *error = "cannot load plugin " + path + ": " + reason;
    return nullptr;
  }
  if (!session->Checked("initialise", [&] { return session->library_->Initialise(); })) {
    *error = "plugin " + path + " failed to initialise";
    return nullptr;
  }
  // Set only after a successful Initialise. A later failed return drops the session, and its
  // destructor then de-initialises exactly what was initialised.
  session->initialised_ = true;
  const bool read = session->Checked("the parameter queries", [&] {
    return ReadPanelModel(*session->library_, &session->model_, &reason);
  });
  if (!read) {
    *error = "plugin " + path + ": " + reason;
    return nullptr;
  }
  // values_ gets one entry per model parameter, in the same order; SetValue, PushValues and
  // ResetAll index both vectors with the same position.
  for (const PanelParameter& p : session->model_.parameters)
    session->values_.push_back(p.defaultValue);
  return session;
}

PluginSession::~PluginSession() {
  // Stop comes first, so de-instantiation always precedes de-initialisation.
  Stop();
  // Only queries that ProcessFrame generated (non-zero names) are deleted, and each name is zeroed
  // afterwards.
  for (GLuint& q : queries_) {
    if (q) glDeleteQueries(1, &q);
    q = 0;
  }
  if (initialised_) Checked("de-initialise", [&] { return library_->Deinitialise(); });
}

template <typename Call>
auto PluginSession::Checked(const char* what, Call&& call) -> decltype(call()) {
  // With the check off, the call's result passes straight through with no extra GL queries.
  if (!check_) return call();
  // An error the host itself left behind is not the plugin's.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    std::fprintf(stderr,
                 "lumen_play: check: GL error 0x%04x pending before %s (the player's own)\n", e,
                 what);
  // The check object is made before the call and verified after it, so Verify lists what the call
  // changed.
  ffglhost::GLStateCheck state;
  GLint viewport[4];
  // The viewport is read here because RestoreHostState needs it; the check object supplies only
  // the framebuffers.
  glGetIntegerv(GL_VIEWPORT, viewport);
  auto result = call();
  const std::vector<std::string> problems = state.Verify();
  if (!problems.empty()) {
    Report(what, problems);
    // The host state is restored only when a problem was found.
    RestoreHostState(state.DrawFramebuffer(), state.ReadFramebuffer(), viewport);
  }
  return result;
}

void PluginSession::Report(const std::string& what, const std::vector<std::string>& problems) {
  // Every violating call is counted, but only the first is formatted and printed. For example,
  // three problems after "set time" on frame 12 give "after set time, frame 12: <first> (and 2
  // more)".
  ++violations_;
  if (!firstViolation_.empty()) return;
  firstViolation_ =
      "after " + what + ", frame " + std::to_string(frames_) + ": " + problems.front();
  if (problems.size() > 1)
    firstViolation_ += " (and " + std::to_string(problems.size() - 1) + " more)";
  std::fprintf(stderr, "lumen_play: check: %s\n", firstViolation_.c_str());
}

bool PluginSession::Start(int width, int height, std::string* error) {
  // Stop runs first, so any previous instance is released and liveInstances_ drops before the new
  // one counts.
  Stop();
  output_ = std::make_unique<ffglhost::HostFramebuffer>(width, height);
  // The output is bound before InstantiateGL, so the plugin is created with the host's framebuffer
  // current.
  output_->Bind();
  instance_ = Checked("instantiate", [&] {
    return library_->InstantiateGL(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  });
  if (!instance_) {
    // On failure the output is dropped too, so Width and Height read 0 and Running is false.
    output_.reset();
    *error = "the plugin failed to instantiate at " + std::to_string(width) + "x" +
             std::to_string(height);
    return false;
  }
  ++liveInstances_;
  Checked("set host info", [&] { return library_->SetHostInfo(instance_, "lumen_play", "1.0"); });
  // Values go out after the host info, which Start sends to every new instance.
  PushValues();
  return true;
}

void PluginSession::PushValues() {
  // Hosts send only what differs from the defaults; an instance starts at its own.
  for (size_t i = 0; i < values_.size(); ++i) {
    const PanelParameter& p = model_.parameters[i];
    // Read-only parameters and values still equal to the default are not sent.
    if (p.control == Control::ReadOnly || values_[i] == p.defaultValue) continue;
    Checked("set parameter",
            [&] { return library_->SetParameter(instance_, p.index, values_[i]); });
  }
}

bool PluginSession::Recreate(int width, int height, std::string* error) {
  // Start already de-instantiates any running instance, so re-creating takes the same path.
  return Start(width, height, error);
}

bool PluginSession::Resize(int width, int height, std::string* error) {
  if (!instance_) return Start(width, height, error);
  if (width == Width() && height == Height()) return true;
  // The new framebuffer replaces the old one before the call, so the plugin resizes with the new
  // one bound.
  output_ = std::make_unique<ffglhost::HostFramebuffer>(width, height);
  output_->Bind();
  const ff::Viewport viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  // If the plugin answers false, Start de-instantiates and instantiates afresh at the new size.
  if (Checked("resize", [&] { return library_->Resize(instance_, viewport); })) return true;
  return Start(width, height, error);
}

void PluginSession::Stop() {
  if (instance_) {
    // The output is bound before de-instantiation, as it is for the plugin's other calls.
    if (output_) output_->Bind();
    Checked("de-instantiate", [&] { return library_->DeinstantiateGL(instance_); });
    instance_ = nullptr;
    --liveInstances_;
  }
  // The output is freed even when no instance was running.
  output_.reset();
}

bool PluginSession::SetValue(size_t parameter, float value) {
  if (parameter >= values_.size()) return false;
  const PanelParameter& p = model_.parameters[parameter];
  if (p.control == Control::ReadOnly) return false;
  // Combo, toggle and trigger values are kept as given; every other writable value is clamped to
  // its range first.
  if (p.control != Control::Combo && p.control != Control::Toggle && p.control != Control::Trigger)
    value = ClampToRange(p, value);
  // The value is stored before the instance check, so PushValues sends it to a later instance even
  // when none runs now.
  values_[parameter] = value;
  if (!instance_) return true;
  return static_cast<bool>(
      Checked("set parameter", [&] { return library_->SetParameter(instance_, p.index, value); }));
}

void PluginSession::ResetAll() {
  // Only differing values go through SetValue, so the plugin receives set calls just for
  // parameters that changed.
  for (size_t i = 0; i < values_.size(); ++i)
    if (values_[i] != model_.parameters[i].defaultValue)
      SetValue(i, model_.parameters[i].defaultValue);
}

void PluginSession::Trigger(size_t parameter) {
  // Out-of-range and non-trigger parameters are ignored. A repeated trigger is queued twice, and
  // ProcessFrame sends 1 and then 0 for each entry.
  if (parameter < values_.size() && model_.parameters[parameter].control == Control::Trigger)
    triggers_.push_back(parameter);
}

std::optional<float> PluginSession::ReportedValue(size_t parameter) {
  // With no instance, or a bad position, there is nothing to report, and the caller falls back on
  // Values().
  if (!instance_ || parameter >= values_.size()) return std::nullopt;
  // A panel position maps to the plugin's own parameter index, which can differ from it.
  const uint32_t index = model_.parameters[parameter].index;
  return Checked("get parameter", [&] { return library_->GetParameter(instance_, index); });
}

std::string PluginSession::ReportedDisplay(size_t parameter) {
  if (!instance_ || parameter >= values_.size()) return {};
  const uint32_t index = model_.parameters[parameter].index;
  // An absent display answer becomes the empty string.
  return Checked("parameter display", [&] { return library_->ParameterDisplay(instance_, index); })
      .value_or("");
}

void PluginSession::CollectGpuTimes() {
  for (int i = 0; i < kQueries; ++i) {
    // Oldest first, so the newest finished one wins.
    const int q = (nextQuery_ + i) % kQueries;
    if (!queryPending_[q]) continue;
    GLint available = 0;
    glGetQueryObjectiv(queries_[q], GL_QUERY_RESULT_AVAILABLE, &available);
    // A result that is not ready leaves the slot pending until a later frame.
    if (!available) continue;
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(queries_[q], GL_QUERY_RESULT, &nanoseconds);
    // Nanoseconds to milliseconds: 2,500,000 ns gives 2.5 ms.
    timing_.gpuMs = nanoseconds / 1e6;
    queryPending_[q] = false;
  }
}

bool PluginSession::ProcessFrame(const ff::TextureRecord& input, double hostTime, double bpm,
                                 double barPhase) {
  if (!instance_) return false;
  // Queries are generated at the first frame, when a context is surely current.
  if (!queries_[0]) glGenQueries(kQueries, queries_);
  // Collecting first may free the slot that this frame wants to use.
  CollectGpuTimes();

  output_->Bind();
  output_->Clear(0, 0, 0, 0);
  Checked("set time", [&] { return library_->SetTime(instance_, hostTime); });
  Checked("set beat info", [&] {
    return library_->SetBeatInfo(instance_, static_cast<float>(bpm), static_cast<float>(barPhase));
  });
  // Each queued trigger is sent as 1 before processing and reset to 0 after it (below), so it
  // lasts exactly one frame.
  for (size_t t : triggers_)
    Checked("set parameter",
            [&] { return library_->SetParameter(instance_, model_.parameters[t].index, 1.0f); });

  ff::TextureRecord texture = input;
  ff::TextureRecord* inputs[] = {&texture};
  const ff::ProcessRecord record{1, inputs, output_->Fbo()};
  // The query is held open around the call, as hosts that show a layer's
  // cost do; a plugin must not start an elapsed-time query of its own.
  const int q = nextQuery_;
  // A slot whose last result is still unread is not reused, so this frame goes untimed and gpuMs
  // keeps its previous value.
  const bool timed = !queryPending_[q];
  if (timed) glBeginQuery(GL_TIME_ELAPSED, queries_[q]);
  const auto started = std::chrono::steady_clock::now();
  const ffglhost::Result result =
      Checked("process OpenGL", [&] { return library_->ProcessOpenGL(instance_, &record); });
  timing_.cpuMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (timed) {
    glEndQuery(GL_TIME_ELAPSED);
    queryPending_[q] = true;
  }
  // The ring advances even for an untimed frame.
  nextQuery_ = (nextQuery_ + 1) % kQueries;

  for (size_t t : triggers_)
    Checked("set parameter",
            [&] { return library_->SetParameter(instance_, model_.parameters[t].index, 0.0f); });
  triggers_.clear();
  // The frame count rises only after this frame's calls, so violations during the frame report its
  // number from before the increment.
  ++frames_;
  // Only the process call decides success; failures of the time, beat and set calls are not
  // returned.
  return result.ok();
}

}  // namespace lumenplay
