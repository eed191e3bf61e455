// Parameter values over time, as a host automates them: keyframes with linear
// steps in between, and the bar phase a host sends with its tempo. Pure
// functions, no plugin involved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumenrender {

// One "time:value" pair of a --param keyframe list, the value still as text
// (a number, or an option's label).
struct KeyframeText {
  double time = 0;
  std::string value;
};

// True when a --param value is a keyframe list ("0:0.5,4:2") rather than one
// value; the caller first checks whether the whole text is an option's label.
bool IsKeyframeList(const std::string& value);

// Splits "T:V,T:V,..." (times in seconds, finite and >= 0, strictly
// increasing; values non-empty; blanks around items ignored). False with a
// one-line reason otherwise.
bool ParseKeyframes(const std::string& text, std::vector<KeyframeText>* keys, std::string* error);

struct Keyframe {
  double time = 0;
  float value = 0;
};

// A parameter's value over the render's time: linear between keyframes (held
// until the next one when `stepped`, for options and switches, which have no
// values in between), the first value before the first keyframe and the
// last one after the last.
class ParameterTrack {
 public:
  ParameterTrack() = default;
  ParameterTrack(uint32_t index, std::string name, std::vector<Keyframe> keys, bool stepped);

  uint32_t Index() const { return index_; }
  const std::string& Name() const { return name_; }
  const std::vector<Keyframe>& Keys() const { return keys_; }
  bool Constant() const { return keys_.size() <= 1; }
  float ValueAt(double seconds) const;

 private:
  uint32_t index_ = 0;
  std::string name_;
  std::vector<Keyframe> keys_;
  bool stepped_ = false;
};

// The position within the current bar of four beats at `seconds` of host
// time and `bpm` beats a minute, 0 <= phase < 1: what a host sends as the
// bar phase with its tempo.
double BarPhase(double seconds, double bpm);

}  // namespace lumenrender
