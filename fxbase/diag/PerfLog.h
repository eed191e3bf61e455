// The performance log: when FX_PERF is set or a file "perf_on" sits in the
// KorFX folder under the user's documents, every instance appends one line
// every 5 seconds to "perf.log" in that folder, with its output size, render
// scale, frame rate and GPU and CPU time per frame. The switch is re-read
// every 3 seconds, so a user can start and stop the log while the host runs.
//
// GPU time comes from timestamp pairs kept in a ring of four frames and read
// only once available: the log never waits for the GPU. Off, it costs one
// clock read per frame.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace fxbase::diag {

// Where the log may live, in the order they are searched (each ends with a
// path separator). Windows: the shell's documents folder + "\KorFX\", then
// %OneDrive%, %USERPROFILE% and %PUBLIC% each + "\Documents\KorFX\", those
// whose source exists. Linux: the documents folder + "/KorFX/".
struct FolderSources {
  bool haveShell = false, haveOneDrive = false, haveUserProfile = false, havePublic = false;
  std::string shell, oneDrive, userProfile, publicFolder;
};
std::vector<std::string> WindowsCandidateFolders(const FolderSources& sources);

// Per-instance part of the log, owned by the effect.
class PerfLog {
 public:
  // Switch check and frame start: at the beginning of every frame, right
  // after the frame viewport is read.
  void BeginFrame();
  // Log step: at the very end of every frame that rendered; the line names
  // the plugin as given.
  void EndFrame(const char* pluginName, int viewportWidth, int viewportHeight, float renderScale);
  // Deletes the timestamp queries (the instance's GL release).
  void Release();

  bool Enabled() const { return enabled_; }

 private:
  static constexpr int kRing = 4;
  void Collect();
  void StartWindow(double now);

  bool enabled_ = false;
  bool queriesCreated_ = false;
  GLuint begin_[kRing] = {};
  GLuint end_[kRing] = {};
  bool pending_[kRing] = {};
  int ring_ = 0;
  double nextCheck_ = 0.0;
  double nextLog_ = 0.0;
  double windowStart_ = 0.0;
  double frameStart_ = 0.0;
  double cpuSumMs_ = 0.0, cpuMaxMs_ = 0.0;
  double gpuSumMs_ = 0.0, gpuMaxMs_ = 0.0;
  int frames_ = 0;
  int gpuSamples_ = 0;
  std::string folder_;
};

// For tests: the process-wide switch without waiting for real seconds.
namespace perf_testing {
// Replaces the monotonic clock (seconds) the log reads; null restores it.
void SetClock(double (*clock)());
// Forgets the process-wide switch state and the candidate list, so the next
// check re-reads the environment and the folders.
void ResetSwitch();
// Searches these folders instead of the system's; null restores them.
void SetCandidateFolders(const std::vector<std::string>* folders);
// The list the switch searches (built now if it is not yet).
const std::vector<std::string>& CandidateFolders();
}  // namespace perf_testing

}  // namespace fxbase::diag
