#include "FramePlan.h"

#include <algorithm>

namespace lumenrender {
void FramePicker::Take(double time, double nextTime, std::vector<double>* outputTimes) {
  outputTimes->clear();
  const double epsilon = std::max(settings_.tolerance, 1e-9);
  if (done_) return;
  if (Full()) {
    done_ = true;
    return;
  }
  const double end = settings_.start + settings_.duration;  // source time where the cut ends
  if (!settings_.resample) {
    if (time >= end - epsilon) {
      done_ = true;
      return;
    }
    if (nextTime > settings_.start + epsilon) {  // shown at or after the start
      outputTimes->push_back(std::max(0.0, time - settings_.start));
      ++produced_;
    }
  } else {
    for (;;) {
      const double outputTime = produced_ / settings_.fps;
      const double sourceTime = settings_.start + outputTime;
      if (outputTime >= settings_.duration - epsilon) {
        done_ = true;
        break;
      }
      if (Full()) {
        done_ = true;
        break;
      }
      // Due for a later source frame. (An output time before this frame's
      // time can only come first, from a source starting late: it shows the
      // earliest frame there is.)
      if (sourceTime + epsilon >= nextTime) break;
      outputTimes->push_back(outputTime);
      ++produced_;
    }
  }
  if (Full()) done_ = true;
}

}  // namespace lumenrender
