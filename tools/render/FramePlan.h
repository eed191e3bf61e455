// Which source frames become output frames, and at which times. Pure logic:
// the render loop feeds it the source's frame times in order.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace lumenrender {

struct FramePlanSettings {
  // true: output frames at a fixed rate `fps`, each showing the source frame
  // at or before its time; false: one output frame per source frame, at the
  // source frame's own time.
  bool resample = true;
  double fps = 30;
  double start = 0;                                           // source seconds skipped
  double duration = std::numeric_limits<double>::infinity();  // output seconds at most
  int64_t maxFrames = -1;  // output frames at most; < 0: no limit
  // Times this close count as equal: half a tick of the source's time base,
  // so that stamps rounded to it (WebM and Matroska keep milliseconds: a
  // 30 fps frame 2 at 0.067 s, not 0.0667 s) still count as at their time.
  double tolerance = 1e-6;
};

// Output time T (from 0 at the first output frame) shows the source at time
// start + T. In both modes the first output frame shows the source frame at
// or before `start`.
class FramePicker {
 public:
  explicit FramePicker(const FramePlanSettings& settings) : settings_(settings) {}

  // The source frame at `time` is shown until `nextTime` (the next frame's
  // time, or the end of the source). Sets *outputTimes to the output times
  // that show it, in order (often none or one). Source times must increase.
  void Take(double time, double nextTime, std::vector<double>* outputTimes);

  // No further output frame is wanted: the count or the duration is reached,
  // or the source has passed the end of the cut.
  bool Done() const { return done_; }
  int64_t Produced() const { return produced_; }

 private:
  bool Full() const { return settings_.maxFrames >= 0 && produced_ >= settings_.maxFrames; }
  FramePlanSettings settings_;
  int64_t produced_ = 0;
  bool done_ = false;
};

}  // namespace lumenrender
