// lumen_play: plays an FFGL effect plugin live in a window. The plugin draws
// every frame into the host's framebuffer from the built-in performer, a clip,
// a PNG sequence or a camera; the window shows the result over a
// checkerboard beside a panel of the plugin's parameters.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FrameSource.h"
#include "HostClock.h"
#include "InputStage.h"
#include "PanelView.h"
#include "PlayOptions.h"
#include "PluginSession.h"
#include "Png.h"
#include "Presenter.h"
#include "Recorder.h"
#include "Window.h"
#include "host/GLStateCheck.h"

#ifndef LUMEN_DEFAULT_PLUGIN
#define LUMEN_DEFAULT_PLUGIN "KorLumenDrifter.so"
#endif

namespace fs = std::filesystem;
using namespace lumenplay;

namespace {

// Failure with a one-line message for the user; main prints it and exits 1.
struct PlayError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw PlayError{message}; }

constexpr int kPanelWidth = 360;        // screen coordinates
constexpr int kMaxDefaultWidth = 1280;  // a clip larger than this opens scaled down
constexpr int kMaxDefaultHeight = 720;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A parameter value from the command line, resolved against the panel.
struct ResolvedValue {
  int frame = 0;  // applied before this frame
  size_t parameter = 0;
  float value = 0;
};

ResolvedValue Resolve(const PanelModel& model, int frame, const std::string& name,
                      const std::string& text) {
  const PanelParameter* p = FindParameter(model, name);
  if (!p) {
    std::string names;
    for (const PanelParameter& q : model.parameters) names += (names.empty() ? "" : ", ") + q.name;
    Fail("the plugin has no parameter '" + name + "'; it has: " + names);
  }
  ResolvedValue r;
  r.frame = frame;
  r.parameter = static_cast<size_t>(p - model.parameters.data());
  std::string error;
  if (!ValueFromText(*p, text, &r.value, &error)) Fail(error);
  return r;
}

// Reads the window's back buffer (panel included) and writes it as PNG.
// False with a one-line reason when the file cannot be written.
bool SaveWindow(const std::string& path, int width, int height, std::string* error) {
  lumenrender::Image image(width, height);
  GLint readFbo = 0, readBuffer = 0, packAlignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
  lumenrender::FlipRows(image);
  if (lumenrender::WritePng(path, image, false, error)) return true;
  *error = "cannot write the screenshot " + *error;
  return false;
}

// lumen_play_<date>_<time><extension> in the current folder, not overwriting.
std::string DatedName(const std::string& extension) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&now));
  std::string name = std::string("lumen_play_") + stamp + extension;
  for (int n = 2; fs::exists(name); ++n)
    name = std::string("lumen_play_") + stamp + "_" + std::to_string(n) + extension;
  return name;
}

// Mean of the last frames' wall times, for the panel and the summary.
class FrameStats {
 public:
  void Add(double frameMs, double pluginGpuMs, double pluginCpuMs) {
    history_[next_] = static_cast<float>(frameMs);
    gpuHistory_[next_] = static_cast<float>(pluginGpuMs);
    next_ = (next_ + 1) % kHistory;
    count_ = std::min(count_ + 1, kHistory);
    ++frames_;
    totalFrameMs_ += frameMs;
    totalCpuMs_ += pluginCpuMs;
    if (pluginGpuMs >= 0) {
      totalGpuMs_ += pluginGpuMs;
      ++gpuFrames_;
    }
  }
  double RecentMeanMs() const { return RecentMean(history_); }
  // Over the same frames, so the plugin's share compares like with like; -1
  // while no GPU time is known.
  double RecentGpuMs() const { return RecentMean(gpuHistory_); }
  // Oldest first, for the plot.
  const float* History(int* count) const {
    for (int i = 0; i < count_; ++i)
      ordered_[i] = history_[(next_ - count_ + i + kHistory) % kHistory];
    *count = count_;
    return ordered_;
  }
  std::string Summary() const {
    if (frames_ == 0) return "no frames";
    char text[256];
    const double frameMs = totalFrameMs_ / frames_;
    if (gpuFrames_ > 0) {
      const double gpuMs = totalGpuMs_ / gpuFrames_;
      std::snprintf(
          text, sizeof text,
          "%lld frames, %.1f ms a frame; the plugin %.1f ms on the GPU (%.0f%%), %.1f ms CPU",
          static_cast<long long>(frames_), frameMs, gpuMs, 100.0 * gpuMs / frameMs,
          totalCpuMs_ / frames_);
    } else {
      std::snprintf(text, sizeof text, "%lld frames, %.1f ms a frame; the plugin %.1f ms CPU",
                    static_cast<long long>(frames_), frameMs, totalCpuMs_ / frames_);
    }
    return text;
  }

 private:
  static constexpr int kHistory = 120;
  double RecentMean(const float* history) const {
    double sum = 0;
    int n = 0;
    for (int i = 1; i <= std::min(count_, 60); ++i) {
      const float v = history[(next_ - i + kHistory) % kHistory];
      if (v < 0) continue;
      sum += v;
      ++n;
    }
    return n ? sum / n : -1;
  }
  float history_[kHistory] = {};
  float gpuHistory_[kHistory] = {};
  mutable float ordered_[kHistory] = {};
  int next_ = 0, count_ = 0;
  long long frames_ = 0, gpuFrames_ = 0;
  double totalFrameMs_ = 0, totalGpuMs_ = 0, totalCpuMs_ = 0;
};

// Dear ImGui for the window: context and both backends, ended in reverse order.
class ImGuiLayer {
 public:
  explicit ImGuiLayer(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the user's folder
    ImGui::StyleColorsDark();
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
      ImGui::DestroyContext();
      Fail("the panel's window backend did not start");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 410 core")) {
      ImGui_ImplGlfw_Shutdown();
      ImGui::DestroyContext();
      Fail("the panel's OpenGL backend did not start");
    }
  }
  ~ImGuiLayer() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
  ImGuiLayer(const ImGuiLayer&) = delete;
  ImGuiLayer& operator=(const ImGuiLayer&) = delete;
};

struct AreaSize {
  int width = 0;
  int height = 0;
};

// The picture area for a source: --size, else the source's own size scaled
// down to fit kMaxDefault*, else 640x360.
AreaSize InitialArea(const PlayOptions& o, const FrameSource& source) {
  if (o.sizeGiven || source.Width() <= 0 || source.Height() <= 0) return {o.width, o.height};
  const double fit = std::min({1.0, static_cast<double>(kMaxDefaultWidth) / source.Width(),
                               static_cast<double>(kMaxDefaultHeight) / source.Height()});
  return {std::max(16, static_cast<int>(std::lround(source.Width() * fit))),
          std::max(16, static_cast<int>(std::lround(source.Height() * fit)))};
}

std::unique_ptr<FrameSource> OpenSource(const PlayOptions& o) {
  std::string error;
  if (!o.input.empty()) {
    auto source = IsPngInput(o.input)
                      ? MakePngSequenceSource(o.input, o.premultipliedInput, o.fps, &error)
                      : MakeClipSource(o.input, &error);
    if (!source) Fail(error);
    return source;
  }
  if (o.camera) {
    if (auto camera = MakeCameraSource(o.cameraDevice, &error)) return camera;
    std::fprintf(stderr, "lumen_play: no camera: %s; playing the built-in performer\n",
                 error.c_str());
  }
  return MakePerformerSource(o.fps);
}

// One run of the player: what each frame does, from the scripted changes of
// the command line to the swap. Needs the window's context current.
class Player {
 public:
  Player(const PlayOptions& options, PluginSession& session, Window& window,
         std::unique_ptr<FrameSource> source, std::vector<ResolvedValue> scheduled)
      : o_(options),
        session_(session),
        model_(session.Model()),
        window_(window),
        source_(std::move(source)),
        scheduled_(std::move(scheduled)),
        clock_(options.fixedStep, options.fps),
        beat_(options.bpm),
        panelShown_(options.panel) {
    clock_.SetPaused(o_.paused);
    clock_.SetTimeScale(o_.timeScale);
  }

  // Plays until the window closes (or --frames are done), then releases the
  // instance.
  void Run() {
    lastWall_ = WallSeconds();
    while (!window_.ShouldClose()) {
      glfwPollEvents();
      ApplyScript();
      HandleKeys();
      if (!LayOut()) {  // minimised
        glfwWaitEventsTimeout(0.1);
        continue;
      }
      const double now = WallSeconds();
      const double wallDelta = now - lastWall_;
      lastWall_ = now;
      const double hostTime = clock_.Advance(wallDelta);

      PrepareInput(hostTime);
      BuildPanel(hostTime, now);
      if (!session_.ProcessFrame(input_.Record(), hostTime, beat_.Bpm(),
                                 beat_.BarPhaseAt(hostTime)) &&
          !processFailed_) {
        std::fprintf(stderr, "lumen_play: the plugin failed to process frame %d\n", frame_);
        processFailed_ = true;
      }
      Present();
      const bool last = o_.frames > 0 && frame_ + 1 >= o_.frames;
      Capture(last);
      Record(now);

      window_.SwapBuffers();
      stats_.Add(wallDelta * 1000.0, session_.Timing().gpuMs, session_.Timing().cpuMs);
      ++frame_;
      if (last) window_.RequestClose();
    }
    StopRecording();
    // The instance goes first, while everything it may use is there.
    session_.Stop();
  }

  // A run that ends on an error still finishes what it recorded.
  ~Player() { StopRecording(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  const FrameStats& Stats() const { return stats_; }

 private:
  // The command line's changes for this frame, as if made just before it.
  void ApplyScript() {
    for (const ScheduledResize& r : o_.resizeAt)
      if (r.frame == frame_)
        window_.SetSize(r.width + (panelShown_ ? kPanelWidth : 0), r.height, true);
    for (const ScheduledKey& k : o_.pressAt) {
      if (k.frame != frame_) continue;
      window_.PushKey(k.key == "space" ? GLFW_KEY_SPACE
                      : k.key == "f"   ? GLFW_KEY_F
                      : k.key == "s"   ? GLFW_KEY_S
                      : k.key == "r"   ? GLFW_KEY_R
                                       : GLFW_KEY_TAB);
    }
    for (const ResolvedValue& v : scheduled_)
      if (v.frame == frame_) session_.SetValue(v.parameter, v.value);
  }

  void HandleKeys() {
    for (int key : window_.TakeKeys()) {
      switch (key) {
        case GLFW_KEY_SPACE:
          clock_.SetPaused(!clock_.Paused());
          break;
        case GLFW_KEY_F:
          window_.ToggleFullscreen();
          break;
        case GLFW_KEY_S:
          screenshotNow_ = true;
          break;
        case GLFW_KEY_R:
          recreate_ = true;
          break;
        case GLFW_KEY_TAB:
          panelShown_ = !panelShown_;
          break;
        case GLFW_KEY_ESCAPE:
          if (window_.Fullscreen()) window_.ToggleFullscreen();
          break;
        case GLFW_KEY_Q:
          window_.RequestClose();
          break;
        default:
          break;
      }
    }
  }

  // The picture area is the framebuffer less the panel column; the instance
  // follows its size (the resize call), or is made anew after R. False while
  // the window has no area (minimised).
  bool LayOut() {
    window_.FramebufferSize(&fbWidth_, &fbHeight_);
    if (fbWidth_ <= 0 || fbHeight_ <= 0) return false;
    panelPixels_ =
        panelShown_ ? static_cast<int>(std::lround(kPanelWidth * window_.PixelScale())) : 0;
    area_ = {std::max(16, fbWidth_ - panelPixels_), std::max(16, fbHeight_)};
    std::string error;
    if (!session_.Running() || recreate_) {
      if (!session_.Recreate(area_.width, area_.height, &error)) Fail(error);
      if (recreate_) Note("instance re-created at " + SizeText(area_));
      recreate_ = false;
    } else if (area_.width != session_.Width() || area_.height != session_.Height()) {
      if (!session_.Resize(area_.width, area_.height, &error)) Fail(error);
    }
    return true;
  }

  // A source that fails mid-run is reported once and replaced by the performer.
  void PrepareInput(double hostTime) {
    bool changed = false;
    std::string error;
    const lumenrender::Image* picture =
        source_->PictureAt(hostTime, area_.width, area_.height, &changed, &error);
    if (!picture) {
      std::fprintf(stderr, "lumen_play: %s; playing the built-in performer\n", error.c_str());
      message_ = error;
      source_ = MakePerformerSource(o_.fps);
      picture = source_->PictureAt(hostTime, area_.width, area_.height, &changed, &error);
    }
    input_.Prepare(*picture, changed, area_.width, area_.height);
  }

  // The panel, built from what the plugin reports now; what the user changes
  // reaches the plugin before this frame is processed.
  void BuildPanel(double hostTime, double wallNow) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (panelShown_) {
      std::vector<ReportedParameter> reported(model_.parameters.size());
      for (size_t i = 0; i < reported.size(); ++i) {
        reported[i].value = session_.ReportedValue(i).value_or(session_.Values()[i]);
        reported[i].display = session_.ReportedDisplay(i);
      }
      PanelStatus status;
      status.inputName = source_->Name();
      status.frameMs = std::max(0.0, stats_.RecentMeanMs());
      status.pluginGpuMs = stats_.RecentGpuMs();
      status.pluginCpuMs = session_.Timing().cpuMs;
      status.frameHistory = stats_.History(&status.frameHistoryCount);
      status.hostTime = hostTime;
      status.timeScale = clock_.TimeScale();
      status.paused = clock_.Paused();
      status.bpm = beat_.Bpm();
      status.barPhase = beat_.BarPhaseAt(hostTime);
      status.message = recorder_ ? "recording " + recorder_->Path() + ": " +
                                       std::to_string(recorder_->Frames()) + " frames"
                                 : message_;
      status.recording = recorder_ != nullptr;
      status.canRecord = true;
      status.violation = session_.FirstViolation();
      status.violations = session_.Violations();
      const float toScreen = 1.0f / window_.PixelScale();
      Apply(DrawPanel(model_, reported, status, (fbWidth_ - panelPixels_) * toScreen, 0,
                      panelPixels_ * toScreen, fbHeight_ * toScreen),
            hostTime, wallNow);
    }
    ImGui::Render();
  }

  void Apply(const PanelRequests& req, double hostTime, double wallNow) {
    for (const auto& [parameter, value] : req.values) session_.SetValue(parameter, value);
    for (size_t t : req.triggers) session_.Trigger(t);
    if (req.resetAll) session_.ResetAll();
    if (req.togglePause) clock_.SetPaused(!clock_.Paused());
    if (req.timeScale) clock_.SetTimeScale(*req.timeScale);
    if (req.bpm) beat_.SetBpm(*req.bpm, hostTime);
    if (req.tap) {
      if (const auto bpm = tap_.Tap(wallNow)) beat_.SetBpm(*bpm, hostTime);
      beat_.AlignBeat(hostTime);
    }
    if (req.recreate) {
      std::string error;
      if (!session_.Recreate(area_.width, area_.height, &error)) Fail(error);
      Note("instance re-created at " + SizeText(area_));
    }
    if (req.screenshot) screenshotNow_ = true;
    if (req.toggleRecord) toggleRecording_ = true;
    if (req.printLook) PrintLook();
  }

  // Prints the command line that reopens what is on screen and puts it on
  // the clipboard.
  void PrintLook() {
    std::vector<std::string> args = {"lumen_play"};
    if (!o_.plugin.empty()) args.insert(args.end(), {"--plugin", o_.plugin});
    if (!o_.input.empty()) args.insert(args.end(), {"--input", o_.input});
    if (o_.camera) args.insert(args.end(), {"--camera", o_.cameraDevice});
    const auto look = LookArguments(model_, session_.Values(), beat_.Bpm(), clock_.TimeScale(),
                                    clock_.Paused(), o_.background);
    args.insert(args.end(), look.begin(), look.end());
    const std::string line = ShellLine(args);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    glfwSetClipboardString(window_.Handle(), line.c_str());
    Note("look printed and copied");
  }

  void Present() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth_, fbHeight_);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    presenter_.Draw(session_.OutputTexture(), session_.Width(), session_.Height(),
                    {0, fbHeight_ - area_.height, area_.width, area_.height}, o_.background);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  // Screenshots of the finished back buffer: scheduled, asked for, and the
  // one after the last frame.
  // A scripted one that fails ends the run; the S key's only says so.
  void Capture(bool last) {
    std::string error;
    for (const ScheduledShot& shot : o_.screenshotAt)
      if (shot.frame == frame_ && !SaveWindow(shot.path, fbWidth_, fbHeight_, &error)) Fail(error);
    if (last && !o_.screenshot.empty() && !SaveWindow(o_.screenshot, fbWidth_, fbHeight_, &error))
      Fail(error);
    if (screenshotNow_) {
      screenshotNow_ = false;
      const std::string name = DatedName(".png");
      if (SaveWindow(name, fbWidth_, fbHeight_, &error)) {
        std::fprintf(stderr, "lumen_play: wrote %s\n", name.c_str());
        Note("screenshot " + name);
      } else {
        std::fprintf(stderr, "lumen_play: %s\n", error.c_str());
        Note(error);
      }
    }
  }

  // The record button (and --record at the first frame) starts or stops
  // writing what the plugin draws.
  void Record(double wallNow) {
    if (toggleRecording_ || (o_.recordFromStart && frame_ == 0)) {
      toggleRecording_ = false;
      if (recorder_) {
        StopRecording();
      } else {
        const std::string path = o_.recordPath.empty() ? DatedName(".mov") : o_.recordPath;
        std::string error;
        recorder_ = Recorder::Start(path, session_.Width(), session_.Height(), o_.fps, o_.fixedStep,
                                    &error);
        if (!recorder_) {
          std::fprintf(stderr, "lumen_play: cannot record: %s\n", error.c_str());
          Note("cannot record: " + error);
          return;
        }
        recordStartWall_ = wallNow;
        Note("recording " + path);
      }
    }
    if (!recorder_ || !session_.Output()) return;
    std::string error;
    if (!recorder_->Add(*session_.Output(), wallNow - recordStartWall_, &error)) {
      std::fprintf(stderr, "lumen_play: recording stopped: %s\n", error.c_str());
      StopRecording();
      Note("recording stopped: " + error);
    }
  }

  void StopRecording() {
    if (!recorder_) return;
    std::string error;
    if (recorder_->Finish(&error)) {
      std::fprintf(stderr, "lumen_play: recorded %lld frames to %s\n",
                   static_cast<long long>(recorder_->Frames()), recorder_->Path().c_str());
      Note("recorded " + std::to_string(recorder_->Frames()) + " frames to " + recorder_->Path());
    } else {
      std::fprintf(stderr, "lumen_play: recording failed: %s\n", error.c_str());
      Note("recording failed: " + error);
    }
    recorder_.reset();
  }

  void Note(const std::string& text) { message_ = text; }
  static std::string SizeText(const AreaSize& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
  }

  const PlayOptions& o_;
  PluginSession& session_;
  const PanelModel& model_;
  Window& window_;
  std::unique_ptr<FrameSource> source_;
  std::vector<ResolvedValue> scheduled_;

  Presenter presenter_;
  InputStage input_;
  HostClock clock_;
  BeatClock beat_;
  TapTempo tap_;
  FrameStats stats_;

  int frame_ = 0;
  double lastWall_ = 0;
  bool panelShown_;
  int fbWidth_ = 0, fbHeight_ = 0, panelPixels_ = 0;
  AreaSize area_;
  bool screenshotNow_ = false;
  bool recreate_ = false;
  bool processFailed_ = false;
  bool toggleRecording_ = false;
  std::unique_ptr<Recorder> recorder_;
  double recordStartWall_ = 0;
  std::string message_;
};

int Play(const PlayOptions& o) {
  const std::string pluginPath = o.plugin.empty() ? LUMEN_DEFAULT_PLUGIN : o.plugin;

  // The plugin's clock follows host time, so pause and time scale reach it
  // (and a fixed-step run is reproducible). It reads this once, at its first
  // frame.
  setenv("FX_DEMO_CLOCK", "1", 1);

  // The plugin is loaded and asked for its parameters before any window
  // exists, as hosts do, so a bad plugin or flag ends the run before a
  // window opens.
  std::string error;
  std::unique_ptr<PluginSession> session = PluginSession::Open(pluginPath, false, &error);
  if (!session) Fail(error);
  const PanelModel& model = session->Model();
  if (o.listPanel) {
    std::fputs(DescribePanel(model).c_str(), stdout);
    return 0;
  }
  if (model.pluginType != ffglhost::ff::kEffect)
    std::fprintf(stderr, "lumen_play: warning: %s is not an effect plugin\n",
                 model.pluginName.c_str());

  for (const auto& [name, value] : o.params) {
    const ResolvedValue r = Resolve(model, 0, name, value);
    session->SetValue(r.parameter, r.value);
  }
  std::vector<ResolvedValue> scheduled;
  for (const ScheduledValue& s : o.setAt)
    scheduled.push_back(Resolve(model, s.frame, s.name, s.value));

  if (!o.recordPath.empty()) {
    lumenmedia::OutputFormat format;
    if (!lumenmedia::ChooseOutputFormat(o.recordPath, "", &format, &error))
      Fail("--record-to: " + error);
  }
  std::unique_ptr<FrameSource> source = OpenSource(o);
  const AreaSize area = InitialArea(o, *source);
  std::unique_ptr<Window> window =
      Window::Open(area.width + (o.panel ? kPanelWidth : 0), area.height,
                   "lumen_play: " + model.pluginName, o.fullscreen, o.vsync, &error);
  if (!window) Fail(error);
  // The instance and the prototype go while the window's context is still
  // there, on every way out.
  struct SessionCloser {
    std::unique_ptr<PluginSession>& session;
    ~SessionCloser() { session.reset(); }
  } closer{session};
  // Everything the player and the plugin make in the context is counted
  // against this when the window closes.
  const ffglhost::GLObjectCounts before = ffglhost::CountLiveGLObjects();

  std::string summary;
  {
    ImGuiLayer imgui(window->Handle());
    session->EnableCheck(o.check);
    Player player(o, *session, *window, std::move(source), std::move(scheduled));
    player.Run();
    summary = player.Stats().Summary();
  }
  const int instancesLeft = session->LiveInstances();
  const std::string firstViolation = session->FirstViolation();
  const int violations = session->Violations();
  session.reset();  // de-initialise and unload, with the context still current

  int exitCode = 0;
  const ffglhost::GLObjectCounts left = ffglhost::CountLiveGLObjects() - before;
  std::fprintf(stderr, "lumen_play: %s\n", summary.c_str());
  if (instancesLeft != 0 || left.Total() != 0) {
    std::fprintf(stderr,
                 "lumen_play: after closing: %d instance(s) not released, GL objects left: %s\n",
                 instancesLeft, left.Total() ? left.ToString().c_str() : "none");
    if (o.check) exitCode = 3;
  } else {
    std::fprintf(stderr, "lumen_play: closed: every instance released, no GL object left\n");
  }
  if (o.check) {
    if (violations > 0) {
      std::fprintf(stderr,
                   "lumen_play: check: %d plugin call(s) left the context changed; first %s\n",
                   violations, firstViolation.c_str());
      exitCode = 3;
    } else {
      std::fprintf(stderr, "lumen_play: check: every plugin call left the context as it was\n");
    }
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  PlayOptions options;
  std::string message;
  switch (ParsePlayOptions(argc, argv, &options, &message)) {
    case ParseResult::Help:
      std::fputs(message.c_str(), stdout);
      std::printf(
          "\nDefault plugin: %s\nExit codes: 0 done, 1 failed, 2 bad command line, 3 --check found "
          "a problem\n",
          LUMEN_DEFAULT_PLUGIN);
      return 0;
    case ParseResult::Error:
      std::fprintf(stderr, "lumen_play: %s\n", message.c_str());
      return 2;
    case ParseResult::Run:
      break;
  }
  try {
    return Play(options);
  } catch (const PlayError& e) {
    std::fprintf(stderr, "lumen_play: %s\n", e.message.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumen_play: %s\n", e.what());
  }
  return 1;
}
