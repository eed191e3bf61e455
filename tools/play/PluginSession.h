// The plugin as the player hosts it: the loaded library and its prototype,
// one instance drawing into the host's framebuffer, the values the host has
// sent, the time of each process call, and (with --check) the context-state
// check after every call.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PanelModel.h"
#include "host/FfglHost.h"

namespace lumenplay {

struct ProcessTiming {
  double cpuMs = 0;   // wall time of the process call
  double gpuMs = -1;  // GL_TIME_ELAPSED around the call, a few frames late; -1 until known
};

class PluginSession {
 public:
  // Loads and initialises the plugin and reads its panel. Null with a
  // one-line reason. With `check` these calls are checked already, which
  // needs a current context.
  static std::unique_ptr<PluginSession> Open(const std::string& path, bool check,
                                             std::string* error);
  ~PluginSession();  // releases the instance (its context must be current), then de-initialises
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  const PanelModel& Model() const { return model_; }
  // Turns the context-state check on or off for the calls from now on.
  void EnableCheck(bool on) { check_ = on; }

  // Creates the instance and its output framebuffer at width x height, tells
  // it the host and sends every value that differs from its default.
  bool Start(int width, int height, std::string* error);
  // De-instantiate and instantiate at the given size, as a host does on a
  // resolution change.
  bool Recreate(int width, int height, std::string* error);
  // The resize call; falls back to re-creating when the plugin refuses.
  bool Resize(int width, int height, std::string* error);
  void Stop();  // de-instantiates and frees the output framebuffer
  bool Running() const { return instance_ != nullptr; }
  int Width() const { return output_ ? output_->Width() : 0; }
  int Height() const { return output_ ? output_->Height() : 0; }
  int LiveInstances() const { return liveInstances_; }

  // What the host has sent, one value per parameter of the model.
  const std::vector<float>& Values() const { return values_; }
  // Sends a value (kept for later instances even when none is running).
  bool SetValue(size_t parameter, float value);
  void ResetAll();
  // An event parameter: 1 for the next processed frame, then 0.
  void Trigger(size_t parameter);
  // What the plugin answers for the running instance.
  std::optional<float> ReportedValue(size_t parameter);
  std::string ReportedDisplay(size_t parameter);

  // One frame: set time, set beat info, then process the input into the
  // output framebuffer (cleared to transparent first).
  bool ProcessFrame(const ffglhost::ff::TextureRecord& input, double hostTime, double bpm,
                    double barPhase);
  GLuint OutputTexture() const { return output_ ? output_->ColorTexture() : 0; }
  const ffglhost::HostFramebuffer* Output() const { return output_.get(); }
  const ProcessTiming& Timing() const { return timing_; }
  int64_t FramesProcessed() const { return frames_; }

  // --check: the first violation ("after <call>, frame N: <problem>") and how
  // many calls left the context wrong.
  const std::string& FirstViolation() const { return firstViolation_; }
  int Violations() const { return violations_; }

 private:
  PluginSession() = default;

  // Runs one plugin call; with the check on, verifies the context after it.
  template <typename Call>
  auto Checked(const char* what, Call&& call) -> decltype(call());
  void Report(const std::string& what, const std::vector<std::string>& problems);
  void CollectGpuTimes();
  void PushValues();

  std::unique_ptr<ffglhost::PluginLibrary> library_;
  bool initialised_ = false;
  bool check_ = false;
  PanelModel model_;
  std::vector<float> values_;
  std::vector<size_t> triggers_;
  void* instance_ = nullptr;
  int liveInstances_ = 0;
  std::unique_ptr<ffglhost::HostFramebuffer> output_;
  int64_t frames_ = 0;

  ProcessTiming timing_;
  static constexpr int kQueries = 4;
  GLuint queries_[kQueries] = {};
  bool queryPending_[kQueries] = {};
  int nextQuery_ = 0;

  std::string firstViolation_;
  int violations_ = 0;
};

}  // namespace lumenplay
