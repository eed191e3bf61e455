/*
 * Runs the live-change rows. Driver owns one plugin instance, an output framebuffer and 60
 * prepared performer pictures. Each Frame call sets the plugin time, runs one process call between
 * two glFinish calls and returns the wall time and the counts. RunLiveChanges instantiates the
 * plugin, draws the warm-up, then applies every LiveSwitch twice. Each switch's first frame is
 * divided by the larger median of the steady frames on either side of it. TwoViews then alternates
 * between the output and a small preview, first without debris and then with it. Instantiate must
 * come before Set and Frame, and Release comes last.
 */
#include "LiveChanges.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GLCallCounter.h"
#include "LiveSwitches.h"
#include "Performer.h"
#include "host/FfglHost.h"

namespace lumenbench {

namespace {

using Clock = std::chrono::steady_clock;

// Linear search by name; -1 when the build has no such parameter, in which case Set changes
// nothing.
int ParamIndex(ffglhost::PluginLibrary& plugin, const char* name) {
  for (uint32_t i = 0; i < plugin.NumParameters(); ++i) {
    if (plugin.ParameterName(i).value_or("") == name) return int(i);
  }
  return -1;
}

// Takes a copy, so the caller's order is kept. For {4, 1, 3, 2} it sorts to 1 2 3 4 and returns (2
// + 3) / 2 = 2.5; an empty list gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Drives one instance frame after frame with a moving performer.
class Driver {
 public:
  // The pictures are the performer at every fourth frame, rows flipped before upload; frames reuse
  // them in a cycle of kPictures.
  Driver(ffglhost::PluginLibrary& plugin, bool counted, int w, int h)
      : plugin_(plugin), counted_(counted), output_(w, h) {
    lumenrender::Performer performer(w, h, 30.0);
    for (int f = 0; f < kPictures; ++f) {
      lumenrender::Image picture = performer.Render(f * 4);
      lumenrender::FlipRows(picture);
      pictures_.emplace_back(w, h, picture.rgba.data());
    }
  }

  // Milliseconds of the instantiation; 0 instance on failure.
  double Instantiate() {
    // The output is bound before instantiation, and glFinish drains earlier work so that it is not
    // timed.
    output_.Bind();
    glFinish();
    const auto t0 = Clock::now();
    instance_ = plugin_.InstantiateGL(uint32_t(output_.Width()), uint32_t(output_.Height()));
    glFinish();
    return Ms(t0);
  }
  void* Instance() const { return instance_; }
  void Release() {
    // Safe to call twice; the second call finds no instance.
    if (instance_) plugin_.DeinstantiateGL(instance_);
    instance_ = nullptr;
  }

  void Set(const char* name, float value) {
    const int index = ParamIndex(plugin_, name);
    if (index >= 0) plugin_.SetParameter(instance_, uint32_t(index), value);
  }

  // One frame into `target` (the output by default); its wall time in ms
  // (process call + glFinish). `counts` receives what the plugin did.
  double Frame(const ffglhost::HostFramebuffer* target = nullptr, PluginCounts* counts = nullptr) {
    // Hooks are put back before every counted frame, in case the loader's pointers were reset
    // since the last one.
    if (counted_) InstallGLHooks();
    plugin_.SetTime(instance_, frame_ / 30.0);
    // Drains the work before the frame and clears the counts left from SetTime and earlier, so
    // only the process call is counted.
    glFinish();
    TakeCounts();
    const auto t0 = Clock::now();
    // Frame 61 uses picture 61 % 60 = 1.
    ffglhost::ProcessFrame(plugin_, instance_, &pictures_[size_t(frame_ % kPictures)],
                           target ? *target : output_);
    glFinish();
    const double ms = Ms(t0);
    const PluginCounts c = TakeCounts();
    if (counts) *counts = c;
    // Plugin time runs at 30 frames a second: frame 45 is at 1.5 s.
    ++frame_;
    return ms;
  }

 private:
  static constexpr int kPictures = 60;
  static double Ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  ffglhost::PluginLibrary& plugin_;
  bool counted_;
  ffglhost::HostFramebuffer output_;
  std::vector<ffglhost::HostTexture> pictures_;
  void* instance_ = nullptr;
  int frame_ = 0;
};

void PrintCounts(const char* what, const PluginCounts& c) {
  std::printf(
      "%s: %llu GL calls, %llu allocations, %llu uniform look-ups, %llu glGetError, %llu "
      "textures, %llu framebuffers, %llu programs made\n",
      what, (unsigned long long)c.glCalls, (unsigned long long)c.allocations,
      (unsigned long long)c.uniformLookups, (unsigned long long)c.errorChecks,
      (unsigned long long)c.texturesMade, (unsigned long long)c.framebuffersMade,
      (unsigned long long)c.programsMade);
}

// The two-view pattern: output and preview in turns, every frame. Prints
// the GL objects the plugin made per frame once both sizes were seen.
void TwoViews(Driver& driver, bool counted, const LiveChangeOptions& o, const char* label) {
  ffglhost::HostFramebuffer preview(o.previewWidth, o.previewHeight);
  // Four untimed frames (output, preview, output, preview) let the instance meet both sizes before
  // anything is summed.
  for (int f = 0; f < 4; ++f) driver.Frame(f % 2 ? &preview : nullptr);
  PluginCounts sum;
  // Odd frames go to the preview, even frames to the output.
  for (int f = 0; f < o.twoViewFrames; ++f) {
    PluginCounts c;
    driver.Frame(f % 2 ? &preview : nullptr, &c);
    sum.texturesMade += c.texturesMade;
    sum.framebuffersMade += c.framebuffersMade;
    sum.programsMade += c.programsMade;
    sum.allocations += c.allocations;
  }
  // Without the hooks the counts stay zero, so only a note is printed; the frames still run.
  if (!counted) {
    std::printf("two views, %-11s (not counted: a loaded build)\n", label);
    return;
  }
  // Per-frame averages: with 24 frames and 6 textures made, 0.25 textures per frame.
  const double n = o.twoViewFrames;
  std::printf(
      "two views, %-11s %dx%d and %dx%d in turns: per frame %.2f textures, %.2f framebuffers, "
      "%.2f programs made, %.2f allocations\n",
      label, o.width, o.height, o.previewWidth, o.previewHeight, sum.texturesMade / n,
      sum.framebuffersMade / n, sum.programsMade / n, sum.allocations / n);
}

}  // namespace

int RunLiveChanges(ffglhost::PluginLibrary& plugin, bool counted, const LiveChangeOptions& o) {
  Driver driver(plugin, counted, o.width, o.height);
  std::printf("\nlive changes at %dx%d (a new instance, %d warm-up frames, then each switch)\n",
              o.width, o.height, o.warmupFrames);
  const double instantiateMs = driver.Instantiate();
  if (!driver.Instance()) {
    std::fprintf(stderr, "lumen_bench: instantiate failed\n");
    return 1;
  }
  std::printf("instantiate (GL initialisation): %.1f ms\n", instantiateMs);

  // The warm-up: the host keeps drawing while the instance settles.
  std::vector<double> warmup;
  PluginCounts steady;
  for (int f = 0; f < o.warmupFrames; ++f) {
    // Only the last warm-up frame's counts are kept, as the steady frame's.
    warmup.push_back(driver.Frame(nullptr, f == o.warmupFrames - 1 ? &steady : nullptr));
  }
  std::printf("first frames ms:");
  // Shows at most the first eight warm-up times.
  for (size_t f = 0; f < std::min<size_t>(warmup.size(), 8); ++f) {
    std::printf(" %.1f", warmup[f]);
  }
  std::printf("\n");
  double sum = 0.0;
  for (double ms : warmup) sum += ms;
  // The last steadyFrames warm-up frames, or all of them if there are fewer, are the first
  // switch's reference; with 120 and 5 these are frames 115 to 119.
  const size_t tail = std::min<size_t>(warmup.size(), size_t(o.steadyFrames));
  std::vector<double> before(warmup.end() - long(tail), warmup.end());
  std::printf("warm-up: first %.1f ms, worst %.1f ms, sum %.0f ms, steady median %.1f ms\n",
              warmup.empty() ? 0.0 : warmup.front(),
              warmup.empty() ? 0.0 : *std::max_element(warmup.begin(), warmup.end()), sum,
              Median(before));
  if (counted) PrintCounts("steady frame", steady);

  // The switches, twice: the second round shows whether a first use comes
  // back once other settings were used (a driver that drops compiled code).
  const std::vector<LiveSwitch> switches = LiveSwitches();
  double worstRatio = 0.0;
  std::string worstLabel;
  for (int round = 1; round <= 2; ++round) {
    std::printf("%-6s %-22s %9s %9s %9s %8s %8s %s\n", "round", "switch", "frame ms", "before",
                "after", "x steady", "x next", counted ? "made (tex fbo prog)" : "");
    for (const LiveSwitch& s : switches) {
      // All of the switch's parameters are set before its single measured frame.
      for (const auto& [name, value] : s.set) driver.Set(name, value);
      PluginCounts made;
      const double ms = driver.Frame(nullptr, &made);
      std::vector<double> after;
      for (int f = 0; f < o.steadyFrames; ++f) after.push_back(driver.Frame());
      // The larger median is used so that a change that leaves frames slower does not by itself
      // raise the ratio. For example, with 4.0 ms before, 5.0 ms after and 15.0 ms on the first
      // frame, the ratio is 3.0.
      const double reference = std::max(Median(before), Median(after));
      // The worst frame among those that follow shows whether the cost spread past the first
      // frame.
      const double nextWorst = *std::max_element(after.begin(), after.end());
      // The 1e-6 floor keeps the division finite when both medians are 0.
      const double ratio = ms / std::max(reference, 1e-6);
      std::printf("%-6d %-22s %9.1f %9.1f %9.1f %8.2f %8.2f", round, s.label.c_str(), ms,
                  Median(before), Median(after), ratio, nextWorst / std::max(reference, 1e-6));
      if (counted) {
        std::printf(" %llu %llu %llu", (unsigned long long)made.texturesMade,
                    (unsigned long long)made.framebuffersMade,
                    (unsigned long long)made.programsMade);
      }
      std::printf("\n");
      std::fflush(stdout);
      // Tracked over both rounds, so the line below names the single worst first use.
      if (ratio > worstRatio) {
        worstRatio = ratio;
        worstLabel = s.label;
      }
      // The frames after one switch are the next switch's frames before it.
      before = std::move(after);
    }
  }
  std::printf("worst first use: %.2f x steady (%s)\n", worstRatio, worstLabel.c_str());

  // Output and preview in turns, without and with debris.
  TwoViews(driver, counted, o, "no debris");
  // Material 9 is Sparks in LiveSwitches' list; a Debris of 0.8 turns the pieces on for the second
  // pattern.
  driver.Set("Material", 9.f);
  driver.Set("Debris", 0.8f);
  TwoViews(driver, counted, o, "with debris");
  // Deinstantiates the instance before returning; the context and plugin stay initialised for the
  // caller.
  driver.Release();
  return 0;
}

}  // namespace lumenbench
