// What the player feeds the plugin as time and beat: the host time (set
// time), the tempo and bar phase (set beat info), and tap tempo. Plain
// arithmetic, no GL.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lumenplay {

// The host time. Live, it advances by the wall time between frames times the
// time scale; with a fixed step (for tests and reproducible looks) by exactly
// time scale / fps per frame, so frame n of a run shows time n / fps like the
// render tool. Paused, it stands still.
class HostClock {
 public:
  HostClock(bool fixedStep, double fps);

  // Moves to the next frame; `wallSeconds` is the wall time since the last
  // frame (unused with a fixed step). Returns the new host time.
  double Advance(double wallSeconds);
  double Time() const { return time_; }

  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // Negative or non-finite scales count as 0.
  void SetTimeScale(double scale);
  double TimeScale() const { return scale_; }
  bool FixedStep() const { return fixedStep_; }

 private:
  void Reanchor();

  bool fixedStep_;
  double fps_;
  double time_ = 0;
  // Fixed step: the time is anchorTime_ + steps_ * scale / fps, counted from
  // the last change of scale or pause rather than summed frame by frame, so
  // frame n at scale 1 is exactly n / fps.
  double anchorTime_ = 0;
  int64_t steps_ = 0;
  bool started_ = false;
  bool paused_ = false;
  double scale_ = 1;
};

// Beats over host time at a tempo that may change: the count of beats runs on
// continuously across a tempo change, so the bar phase never jumps. With one
// tempo from time 0, beats = t * bpm / 60 as the render tool computes it.
class BeatClock {
 public:
  explicit BeatClock(double bpm = 120);

  // New tempo from `hostTime` on. Tempos outside kMinBpm..kMaxBpm are clamped;
  // non-finite ones are ignored.
  void SetBpm(double bpm, double hostTime);
  double Bpm() const { return bpm_; }
  // A tap: makes `hostTime` the start of a beat (the nearest beat moves there).
  void AlignBeat(double hostTime);

  double BeatsAt(double hostTime) const;
  // Position in the 4-beat bar, 0 <= phase < 1.
  double BarPhaseAt(double hostTime) const;

  static constexpr double kMinBpm = 20;
  static constexpr double kMaxBpm = 400;

 private:
  double bpm_;
  double originTime_ = 0;   // host time of the last tempo change or tap
  double originBeats_ = 0;  // beats counted at originTime_
};

// Tap tempo: the tempo of the last taps (wall seconds). A pause of more than
// kResetSeconds starts a new series; the tempo is the mean interval of up to
// kMaxTaps taps. The first tap of a series answers nothing.
class TapTempo {
 public:
  std::optional<double> Tap(double wallSeconds);
  void Reset() { taps_.clear(); }
  int TapsInSeries() const { return static_cast<int>(taps_.size()); }

  static constexpr double kResetSeconds = 2.0;
  static constexpr size_t kMaxTaps = 8;

 private:
  std::vector<double> taps_;
};

// The frame of a sequence shown at host time `seconds`: floor(seconds * fps),
// looping over `count` frames. A hair of tolerance keeps n / fps on frame n.
int64_t SequenceFrameAt(double seconds, double fps, int64_t count);

}  // namespace lumenplay
