// lumen_play: plays an FFGL effect plugin live in a window. The plugin draws
// every frame into the host's framebuffer from the built-in performer, a clip,
// a PNG sequence or a camera; the window shows the result over a
// checkerboard beside a panel of the plugin's parameters.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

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

constexpr int kPanelWidth = 360;       // screen coordinates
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

ResolvedValue Resolve(const PanelModel& model, int frame, const std::string& name, const std::string& text) {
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
void SaveWindow(const std::string& path, int width, int height) {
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
  std::string error;
  if (!lumenrender::WritePng(path, image, false, &error)) Fail("cannot write the screenshot " + error);
}

// lumen_play_<date>_<time>.png in the current folder, not overwriting.
std::string ScreenshotName() {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&now));
  std::string name = std::string("lumen_play_") + stamp + ".png";
  for (int n = 2; fs::exists(name); ++n) name = std::string("lumen_play_") + stamp + "_" + std::to_string(n) + ".png";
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
  const float* History(int* count) {
    for (int i = 0; i < count_; ++i) ordered_[i] = history_[(next_ - count_ + i + kHistory) % kHistory];
    *count = count_;
    return ordered_;
  }
  std::string Summary() const {
    if (frames_ == 0) return "no frames";
    char text[256];
    const double frameMs = totalFrameMs_ / frames_;
    if (gpuFrames_ > 0) {
      const double gpuMs = totalGpuMs_ / gpuFrames_;
      std::snprintf(text, sizeof text, "%lld frames, %.1f ms a frame; the plugin %.1f ms on the GPU (%.0f%%), %.1f ms CPU",
                    static_cast<long long>(frames_), frameMs, gpuMs, 100.0 * gpuMs / frameMs, totalCpuMs_ / frames_);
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
  float ordered_[kHistory] = {};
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
    auto source = MakePngSequenceSource(o.input, o.premultipliedInput, o.fps, &error);
    if (!source) Fail(error);
    return source;
  }
  if (o.camera) {
    std::error_code ec;
    if (!fs::exists(o.cameraDevice, ec))
      std::fprintf(stderr, "lumen_play: no camera at %s; playing the built-in performer\n", o.cameraDevice.c_str());
    else
      std::fprintf(stderr, "lumen_play: camera input is not built in yet; playing the built-in performer\n");
  }
  return MakePerformerSource(o.fps);
}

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
    std::fprintf(stderr, "lumen_play: warning: %s is not an effect plugin\n", model.pluginName.c_str());

  for (const auto& [name, value] : o.params) {
    const ResolvedValue r = Resolve(model, 0, name, value);
    session->SetValue(r.parameter, r.value);
  }
  std::vector<ResolvedValue> scheduled;
  for (const ScheduledValue& s : o.setAt) scheduled.push_back(Resolve(model, s.frame, s.name, s.value));

  std::unique_ptr<FrameSource> source = OpenSource(o);
  AreaSize area = InitialArea(o, *source);
  bool panelShown = o.panel;

  std::unique_ptr<Window> window =
      Window::Open(area.width + (panelShown ? kPanelWidth : 0), area.height,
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

  int exitCode = 0;
  FrameStats stats;
  {
    ImGuiLayer imgui(window->Handle());
    Presenter presenter;
    InputStage input;
    HostClock clock(o.fixedStep, o.fps);
    clock.SetPaused(o.paused);
    clock.SetTimeScale(o.timeScale);
    BeatClock beat(o.bpm);
    TapTempo tap;

    session->EnableCheck(o.check);
    int frame = 0;
    bool processFailed = false;
    std::string message;
    double lastWall = WallSeconds();

    while (!window->ShouldClose()) {
      glfwPollEvents();

      // Scripted changes for this frame come first, as if typed just before it.
      for (const ScheduledResize& r : o.resizeAt)
        if (r.frame == frame) window->SetSize(r.width + (panelShown ? kPanelWidth : 0), r.height, true);
      for (const ScheduledKey& k : o.pressAt) {
        if (k.frame != frame) continue;
        const int key = k.key == "space" ? GLFW_KEY_SPACE
                        : k.key == "f"   ? GLFW_KEY_F
                        : k.key == "s"   ? GLFW_KEY_S
                        : k.key == "r"   ? GLFW_KEY_R
                                         : GLFW_KEY_TAB;
        window->PushKey(key);
      }
      for (const ResolvedValue& v : scheduled)
        if (v.frame == frame) session->SetValue(v.parameter, v.value);

      bool screenshotNow = false, recreate = false;
      for (int key : window->TakeKeys()) {
        switch (key) {
          case GLFW_KEY_SPACE: clock.SetPaused(!clock.Paused()); break;
          case GLFW_KEY_F: window->ToggleFullscreen(); break;
          case GLFW_KEY_S: screenshotNow = true; break;
          case GLFW_KEY_R: recreate = true; break;
          case GLFW_KEY_TAB: panelShown = !panelShown; break;
          case GLFW_KEY_ESCAPE:
            if (window->Fullscreen()) window->ToggleFullscreen();
            break;
          case GLFW_KEY_Q: window->RequestClose(); break;
          default: break;
        }
      }

      int fbWidth = 0, fbHeight = 0;
      window->FramebufferSize(&fbWidth, &fbHeight);
      if (fbWidth <= 0 || fbHeight <= 0) {  // minimised
        glfwWaitEventsTimeout(0.1);
        continue;
      }
      const int panelPixels = panelShown ? static_cast<int>(std::lround(kPanelWidth * window->PixelScale())) : 0;
      area = {std::max(16, fbWidth - panelPixels), std::max(16, fbHeight)};
      if (!session->Running() || recreate) {
        if (!session->Recreate(area.width, area.height, &error)) Fail(error);
        if (recreate) message = "instance re-created at " + std::to_string(area.width) + "x" + std::to_string(area.height);
      } else if (area.width != session->Width() || area.height != session->Height()) {
        if (!session->Resize(area.width, area.height, &error)) Fail(error);
      }

      const double now = WallSeconds();
      const double wallDelta = now - lastWall;
      lastWall = now;
      const double hostTime = clock.Advance(wallDelta);

      bool changed = false;
      const lumenrender::Image* picture = source->PictureAt(hostTime, area.width, area.height, &changed, &error);
      if (!picture) {
        std::fprintf(stderr, "lumen_play: %s; playing the built-in performer\n", error.c_str());
        message = error;
        source = MakePerformerSource(o.fps);
        picture = source->PictureAt(hostTime, area.width, area.height, &changed, &error);
      }
      input.Prepare(*picture, changed, area.width, area.height);

      // The panel, built from what the plugin reports now.
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      if (panelShown) {
        std::vector<ReportedParameter> reported(model.parameters.size());
        for (size_t i = 0; i < reported.size(); ++i) {
          reported[i].value = session->ReportedValue(i).value_or(session->Values()[i]);
          reported[i].display = session->ReportedDisplay(i);
        }
        int historyCount = 0;
        PanelStatus status;
        status.inputName = source->Name();
        status.frameMs = std::max(0.0, stats.RecentMeanMs());
        status.pluginGpuMs = stats.RecentGpuMs();
        status.pluginCpuMs = session->Timing().cpuMs;
        status.frameHistory = stats.History(&historyCount);
        status.frameHistoryCount = historyCount;
        status.hostTime = hostTime;
        status.timeScale = clock.TimeScale();
        status.paused = clock.Paused();
        status.bpm = beat.Bpm();
        status.barPhase = beat.BarPhaseAt(hostTime);
        status.message = message;
        status.violation = session->FirstViolation();
        status.violations = session->Violations();
        const float scale = 1.0f / window->PixelScale();
        const PanelRequests req = DrawPanel(model, reported, status, (fbWidth - panelPixels) * scale, 0,
                                            panelPixels * scale, fbHeight * scale);
        for (const auto& [parameter, value] : req.values) session->SetValue(parameter, value);
        for (size_t t : req.triggers) session->Trigger(t);
        if (req.resetAll) session->ResetAll();
        if (req.togglePause) clock.SetPaused(!clock.Paused());
        if (req.timeScale) clock.SetTimeScale(*req.timeScale);
        if (req.bpm) beat.SetBpm(*req.bpm, hostTime);
        if (req.tap) {
          if (const auto bpm = tap.Tap(now)) beat.SetBpm(*bpm, hostTime);
          beat.AlignBeat(hostTime);
        }
        if (req.recreate) {
          if (!session->Recreate(area.width, area.height, &error)) Fail(error);
          message = "instance re-created at " + std::to_string(area.width) + "x" + std::to_string(area.height);
        }
        if (req.screenshot) screenshotNow = true;
        if (req.printLook) {
          std::vector<std::string> args = {"lumen_play"};
          if (!o.plugin.empty()) args.insert(args.end(), {"--plugin", o.plugin});
          if (!o.input.empty()) args.insert(args.end(), {"--input", o.input});
          const auto look = LookArguments(model, session->Values(), beat.Bpm(), clock.TimeScale(), clock.Paused(),
                                          o.background);
          args.insert(args.end(), look.begin(), look.end());
          const std::string line = ShellLine(args);
          std::printf("%s\n", line.c_str());
          std::fflush(stdout);
          glfwSetClipboardString(window->Handle(), line.c_str());
          message = "look printed and copied";
        }
      }
      ImGui::Render();

      if (!session->ProcessFrame(input.Record(), hostTime, beat.Bpm(), beat.BarPhaseAt(hostTime)) && !processFailed) {
        std::fprintf(stderr, "lumen_play: the plugin failed to process frame %d\n", frame);
        processFailed = true;
      }

      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, fbWidth, fbHeight);
      glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glClearColor(0, 0, 0, 0);
      presenter.Draw(session->OutputTexture(), session->Width(), session->Height(),
                     {0, fbHeight - area.height, area.width, area.height}, o.background);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

      for (const ScheduledShot& shot : o.screenshotAt)
        if (shot.frame == frame) SaveWindow(shot.path, fbWidth, fbHeight);
      if (screenshotNow) {
        const std::string name = ScreenshotName();
        SaveWindow(name, fbWidth, fbHeight);
        message = "screenshot " + name;
        std::fprintf(stderr, "lumen_play: wrote %s\n", name.c_str());
      }
      const bool last = o.frames > 0 && frame + 1 >= o.frames;
      if (last && !o.screenshot.empty()) SaveWindow(o.screenshot, fbWidth, fbHeight);

      window->SwapBuffers();
      stats.Add(wallDelta * 1000.0, session->Timing().gpuMs, session->Timing().cpuMs);
      ++frame;
      if (last) window->RequestClose();
    }

    // Closing: the instance goes first, while everything it may use is there.
    session->Stop();
  }
  const int instancesLeft = session->LiveInstances();
  const std::string firstViolation = session->FirstViolation();
  const int violations = session->Violations();
  session.reset();  // de-initialise and unload, with the context still current

  const ffglhost::GLObjectCounts left = ffglhost::CountLiveGLObjects() - before;
  std::fprintf(stderr, "lumen_play: %s\n", stats.Summary().c_str());
  if (instancesLeft != 0 || left.Total() != 0) {
    std::fprintf(stderr, "lumen_play: after closing: %d instance(s) not released, GL objects left: %s\n", instancesLeft,
                 left.Total() ? left.ToString().c_str() : "none");
    if (o.check) exitCode = 3;
  } else {
    std::fprintf(stderr, "lumen_play: closed: every instance released, no GL object left\n");
  }
  if (o.check) {
    if (violations > 0) {
      std::fprintf(stderr, "lumen_play: check: %d plugin call(s) left the context changed; first %s\n", violations,
                   firstViolation.c_str());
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
      std::printf("\nDefault plugin: %s\nExit codes: 0 done, 1 failed, 2 bad command line, 3 --check found a problem\n",
                  LUMEN_DEFAULT_PLUGIN);
      return 0;
    case ParseResult::Error:
      std::fprintf(stderr, "lumen_play: %s\n", message.c_str());
      return 2;
    case ParseResult::Run: break;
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
