/*
 * Appends one line to perf.log about every 5 s while a switch is on: frames per second, the
 * average and maximum GPU time from timestamp queries, and the CPU time between BeginFrame and
 * EndFrame. The switch is shared by the whole process: it is on when FX_PERF is set or a perf_on
 * file exists in a candidate folder, and it is re-read at most every 3 s. Each PerfLog also checks
 * it on its own 3 s schedule. GPU times come from a ring of begin and end stamps that are read
 * only once the GPU has them. BeginFrame and EndFrame bracket each frame, and Release deletes the
 * queries.
 */
#include "fxbase/diag/PerfLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace fxbase::diag {

namespace {

// The interval for the shared re-read and for each instance's own check of the switch.
constexpr double kRecheckSeconds = 3.0;
constexpr double kWindowSeconds = 5.0;
// A process-wide re-check further ahead than this means the clock went back.
constexpr double kClockWentBack = 10.0;

// Process-wide: shared by every instance, touched only from the render thread.
struct SwitchState {
  std::string folder;
  double nextRecheck = 0.0;
  bool on = false;
  std::vector<std::string> candidates;  // built on first use, again while empty
  const std::vector<std::string>* testFolders = nullptr;
  double (*clock)() = nullptr;
};
SwitchState gSwitch;

// Tests install a clock through SetClock; otherwise the platform's monotonic clock is used.
double Now() { return gSwitch.clock ? gSwitch.clock() : platform::MonotonicSeconds(); }

// On Windows the order is the shell Documents folder, OneDrive, USERPROFILE, then PUBLIC.
// Elsewhere the only candidate is Documents/KorFX/.
std::vector<std::string> SystemCandidateFolders() {
#if defined(_WIN32)
  FolderSources s;
  s.haveShell = platform::DocumentsFolder(&s.shell);
  s.haveOneDrive = platform::GetEnvironment("OneDrive", &s.oneDrive);
  s.haveUserProfile = platform::GetEnvironment("USERPROFILE", &s.userProfile);
  s.havePublic = platform::GetEnvironment("PUBLIC", &s.publicFolder);
  return WindowsCandidateFolders(s);
#else
  std::vector<std::string> list;
  std::string documents;
  if (platform::DocumentsFolder(&documents)) list.push_back(documents + "/KorFX/");
  return list;
#endif
}

const std::vector<std::string>& Candidates() {
  if (gSwitch.testFolders) return *gSwitch.testFolders;
  // Rebuilt while empty, so a system with no candidate folders asks again on every evaluation.
  if (gSwitch.candidates.empty()) gSwitch.candidates = SystemCandidateFolders();
  return gSwitch.candidates;
}

// Re-reads the switch at most every 3 s per process.
void EvaluateSwitch(double now) {
  SwitchState& s = gSwitch;
  // Waits until nextRecheck unless it lies more than 10 s ahead. For example, with now at 100 and
  // nextRecheck at 115, the clock has gone back, so the switch is re-read at once.
  if (now < s.nextRecheck && s.nextRecheck - now <= kClockWentBack) return;
  s.nextRecheck = now + kRecheckSeconds;
  s.on = platform::GetEnvironment("FX_PERF");
  s.folder.clear();
  const std::vector<std::string>& folders = Candidates();
  for (const std::string& folder : folders) {
    // The first folder holding perf_on turns logging on and becomes the log folder.
    if (platform::FileExists(folder + "perf_on")) {
      s.on = true;
      s.folder = folder;
      return;
    }
  }
  // When only FX_PERF is set, the log goes to the first candidate. With no candidates the folder
  // stays empty and the path is plain "perf.log".
  if (s.on && !folders.empty()) s.folder = folders.front();
}

}  // namespace

std::vector<std::string> WindowsCandidateFolders(const FolderSources& s) {
  std::vector<std::string> list;
  // Only the shell path is checked for emptiness; the environment values are used as found.
  if (s.haveShell && !s.shell.empty()) list.push_back(s.shell + "\\KorFX\\");
  if (s.haveOneDrive) list.push_back(s.oneDrive + "\\Documents\\KorFX\\");
  if (s.haveUserProfile) list.push_back(s.userProfile + "\\Documents\\KorFX\\");
  if (s.havePublic) list.push_back(s.publicFolder + "\\Documents\\KorFX\\");
  return list;
}

void PerfLog::StartWindow(double now) {
  nextLog_ = now + kWindowSeconds;
  windowStart_ = now;
  frames_ = 0;
  gpuSamples_ = 0;
  cpuSumMs_ = cpuMaxMs_ = 0.0;
  gpuSumMs_ = gpuMaxMs_ = 0.0;
}

void PerfLog::BeginFrame() {
  const double now = Now();
  // Between checks, a disabled instance returns here without touching GL.
  if (now >= nextCheck_) {
    nextCheck_ = now + kRecheckSeconds;
    EvaluateSwitch(now);
    folder_ = gSwitch.folder;
    if (!gSwitch.on) {
      enabled_ = false;
      return;
    }
    // A fresh window on switching on, so time spent off does not lower the frame rate.
    if (!enabled_) StartWindow(now);
    enabled_ = true;
  } else if (!enabled_) {
    return;
  }

  frameStart_ = now;
  // Queries are made lazily on the first enabled frame, with the ring starting at slot 0.
  if (!queriesCreated_) {
    glGenQueries(kRing, begin_);
    glGenQueries(kRing, end_);
    queriesCreated_ = true;
    std::fill(std::begin(pending_), std::end(pending_), false);
    ring_ = 0;
  }
  Collect();
  // A slot still waiting for its results gets no begin stamp, and EndFrame then skips it as well.
  if (!pending_[ring_]) glQueryCounter(begin_[ring_], GL_TIMESTAMP);
}

void PerfLog::Collect() {
  for (int i = 0; i < kRing; ++i) {
    if (!pending_[i]) continue;
    // Only results the GPU already has: the log must never stall the frame.
    GLint endReady = 0, beginReady = 0;
    glGetQueryObjectiv(end_[i], GL_QUERY_RESULT_AVAILABLE, &endReady);
    if (!endReady) continue;
    glGetQueryObjectiv(begin_[i], GL_QUERY_RESULT_AVAILABLE, &beginReady);
    if (!beginReady) continue;
    GLuint64 beginNs = 0, endNs = 0;
    glGetQueryObjectui64v(begin_[i], GL_QUERY_RESULT, &beginNs);
    glGetQueryObjectui64v(end_[i], GL_QUERY_RESULT, &endNs);
    pending_[i] = false;
    // Pairs whose end is not after their begin are dropped uncounted.
    if (beginNs < endNs) {
      const double ms = double(endNs - beginNs) / 1e6;
      gpuSumMs_ += ms;
      gpuMaxMs_ = std::max(gpuMaxMs_, ms);
      ++gpuSamples_;
    }
  }
}

void PerfLog::EndFrame(const char* pluginName, int viewportWidth, int viewportHeight,
                       float renderScale) {
  if (!enabled_) return;
  const double now = Now();
  // A slot still in flight leaves this frame unmeasured on the GPU.
  if (queriesCreated_ && !pending_[ring_]) {
    glQueryCounter(end_[ring_], GL_TIMESTAMP);
    pending_[ring_] = true;
    // The ring advances only after a full pair has been issued.
    ring_ = (ring_ + 1) % kRing;
  }
  // CPU time spans whatever ran between BeginFrame's clock reading and now.
  const double cpuMs = (now - frameStart_) * 1000.0;
  cpuSumMs_ += cpuMs;
  cpuMaxMs_ = std::max(cpuMaxMs_, cpuMs);
  ++frames_;
  if (now < nextLog_) return;

  // The 1 ms floor keeps the frame rate finite if the clock did not advance.
  const double elapsed = std::max(now - windowStart_, 0.001);
  char when[32];
  platform::LocalTimeText(when, sizeof when);
  char line[512];
  // The GPU average prints -1 when no sample arrived in the window. The CPU average divides by at
  // least one frame.
  std::snprintf(line, sizeof line,
                "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f "
                "ms (max %5.2f)\n",
                when, pluginName ? pluginName : "", viewportWidth, viewportHeight,
                double(renderScale) * 100.0, frames_ / elapsed,
                gpuSamples_ > 0 ? gpuSumMs_ / gpuSamples_ : -1.0, gpuMaxMs_,
                cpuSumMs_ / std::max(frames_, 1), cpuMaxMs_);
  // A folder or file that cannot be opened loses this line only.
  if (std::FILE* file = platform::OpenFile(folder_ + "perf.log", "ab")) {
    std::fputs(line, file);
    std::fclose(file);
  }
  // The window restarts even when the line could not be written.
  StartWindow(now);
}

// enabled_ is left as it is; the next enabled BeginFrame makes new queries.
void PerfLog::Release() {
  if (queriesCreated_) {
    glDeleteQueries(kRing, begin_);
    glDeleteQueries(kRing, end_);
  }
  std::fill(std::begin(begin_), std::end(begin_), 0u);
  std::fill(std::begin(end_), std::end(end_), 0u);
  std::fill(std::begin(pending_), std::end(pending_), false);
  queriesCreated_ = false;
}

namespace perf_testing {

void SetClock(double (*clock)()) { gSwitch.clock = clock; }

// Leaves the test clock and test folders in place.
void ResetSwitch() {
  gSwitch.folder.clear();
  gSwitch.nextRecheck = 0.0;
  gSwitch.on = false;
  gSwitch.candidates.clear();
}

// Only the pointer is kept, so the vector must outlive its use until it is replaced or cleared
// with nullptr.
void SetCandidateFolders(const std::vector<std::string>* folders) { gSwitch.testFolders = folders; }

const std::vector<std::string>& CandidateFolders() { return Candidates(); }

}  // namespace perf_testing

}  // namespace fxbase::diag
