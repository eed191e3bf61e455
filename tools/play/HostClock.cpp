/*
 * Implements the player's time arithmetic: host time per frame, beats at a changing tempo, tap
 * tempo, and the looping frame index of a sequence. A change of pause, scale or tempo moves an
 * origin to the current moment. Later values are computed from that origin, so they continue
 * without a jump.
 */
#include "HostClock.h"

#include <algorithm>
#include <cmath>

namespace lumenplay {

// A non-positive or non-finite fps falls back to 60.
HostClock::HostClock(bool fixedStep, double fps)
    : fixedStep_(fixedStep), fps_(fps > 0 && std::isfinite(fps) ? fps : 60.0) {}

double HostClock::Advance(double wallSeconds) {
  // The first frame shows time 0, as a render's first frame does.
  if (!started_) {
    started_ = true;
    return time_;
  }
  if (paused_) return time_;
  if (fixedStep_) {
    ++steps_;
    // The time is computed fresh from the anchor, so rounding does not accumulate. For example, at
    // 30 fps and scale 1, three steps after an anchor at 2.0 s give 2.0 + 3/30 = 2.1 s.
    time_ = anchorTime_ + static_cast<double>(steps_) * scale_ / fps_;
  } else if (wallSeconds > 0 && std::isfinite(wallSeconds)) {
    time_ += wallSeconds * scale_;
  }
  return time_;
}

void HostClock::SetPaused(bool paused) {
  if (paused == paused_) return;
  // Reanchoring before the switch makes the fixed-step count restart from the current time.
  Reanchor();
  paused_ = paused;
}

void HostClock::SetTimeScale(double scale) {
  scale = (scale > 0 && std::isfinite(scale)) ? scale : 0.0;
  if (scale == scale_) return;
  Reanchor();
  scale_ = scale;
}

void HostClock::Reanchor() {
  anchorTime_ = time_;
  steps_ = 0;
}

BeatClock::BeatClock(double bpm)
    : bpm_(std::clamp(std::isfinite(bpm) ? bpm : 120.0, kMinBpm, kMaxBpm)) {}

void BeatClock::SetBpm(double bpm, double hostTime) {
  if (!std::isfinite(bpm)) return;
  bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
  if (bpm == bpm_) return;
  originBeats_ = BeatsAt(hostTime);
  originTime_ = hostTime;
  bpm_ = bpm;
}

void BeatClock::AlignBeat(double hostTime) {
  // Rounds the beat count at the tap, so the nearest beat lands on it. For example, 7.8 beats
  // becomes 8 at that host time.
  originBeats_ = std::round(BeatsAt(hostTime));
  originTime_ = hostTime;
}

double BeatClock::BeatsAt(double hostTime) const {
  return originBeats_ + (hostTime - originTime_) * bpm_ / 60.0;
}

double BeatClock::BarPhaseAt(double hostTime) const {
  const double bars = BeatsAt(hostTime) / 4;
  const double phase = bars - std::floor(bars);
  return phase < 1 ? phase : 0;  // rounding can land exactly on 1
}

std::optional<double> TapTempo::Tap(double wallSeconds) {
  // A gap of more than 2 s, or a time not later than the last tap, starts a new series.
  if (!taps_.empty() && (wallSeconds - taps_.back() > kResetSeconds || wallSeconds <= taps_.back()))
    taps_.clear();
  taps_.push_back(wallSeconds);
  if (taps_.size() > kMaxTaps) taps_.erase(taps_.begin());
  if (taps_.size() < 2) return std::nullopt;
  // The interval is the first-to-last span divided by the number of gaps. For example, taps at 0,
  // 0.5 and 1.0 give 1.0 / 2 = 0.5 s, which is 120 bpm.
  const double interval = (taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
  return 60.0 / interval;
}

int64_t SequenceFrameAt(double seconds, double fps, int64_t count) {
  // Non-positive, NaN or infinite times, and an empty sequence, all give frame 0.
  if (count <= 0 || !(seconds > 0) || !std::isfinite(seconds)) return 0;
  const int64_t frame = static_cast<int64_t>(std::floor(seconds * fps + 1e-6));
  return frame % count;
}

}  // namespace lumenplay
