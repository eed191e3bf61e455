/*
 * Parses --param keyframe lists into time and text pairs, gives a parameter's value at any time,
 * and computes a host's bar phase for a tempo. ParseKeyframes checks the list's syntax and keeps
 * values as text, to be turned into the numeric Keyframes that a ParameterTrack holds. A
 * ParameterTrack is immutable once built, and ValueAt can be called at any time in any order.
 * BarPhase stands alone and shares no state with the rest.
 */
#include "Keyframes.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace lumenrender {
namespace {

// Strips only spaces and tabs; an all-blank string gives "".
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

bool IsKeyframeList(const std::string& value) { return value.find(':') != std::string::npos; }

// Items are numbered from 1 for the messages. *keys is assigned only after every item passes, so a
// failure leaves it untouched. A value may itself hold colons, because only the first colon
// splits: "0:a:b" gives the value "a:b".
bool ParseKeyframes(const std::string& text, std::vector<KeyframeText>* keys, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return false;
  };
  std::vector<KeyframeText> result;
  size_t begin = 0;
  for (int n = 1;; ++n) {
    const size_t comma = text.find(',', begin);
    const std::string item =
        Trim(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
    const std::string which = "keyframe " + std::to_string(n);
    const size_t colon = item.find(':');
    // A trailing comma, as in "0:1,", fails here as keyframe 2.
    if (item.empty()) return fail(which + " is empty (the list is TIME:VALUE,TIME:VALUE,...)");
    if (colon == std::string::npos)
      return fail(which + " '" + item + "' has no TIME: in front of its value");
    const std::string timeText = Trim(item.substr(0, colon));
    KeyframeText key;
    key.value = Trim(item.substr(colon + 1));
    // Cleared so that an ERANGE from this strtod call can be told apart from an older errno.
    errno = 0;
    char* end = nullptr;
    key.time = std::strtod(timeText.c_str(), &end);
    // The end check rejects trailing text such as "1s", and isfinite rejects "inf" and "nan".
    if (timeText.empty() || errno != 0 || *end != '\0' || !std::isfinite(key.time) || key.time < 0)
      return fail(which + ": time '" + timeText + "' is not a number of seconds >= 0");
    if (key.value.empty()) return fail(which + " at " + timeText + " s has no value");
    // Equal times fail as well, for example "1:0,1:2".
    if (!result.empty() && key.time <= result.back().time)
      return fail(which + ": times must increase, and " + timeText + " s does not follow " +
                  std::to_string(result.back().time) + " s");
    result.push_back(std::move(key));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  *keys = std::move(result);
  return true;
}

ParameterTrack::ParameterTrack(uint32_t index, std::string name, std::vector<Keyframe> keys,
                               bool stepped)
    : index_(index), name_(std::move(name)), keys_(std::move(keys)), stepped_(stepped) {}

// Values outside the key range are clamped to the end keys, so the scan below always stops before
// the last key. For keys 0:0.5 and 4:2, at 1 s f is 0.25 and the value is 0.5 + 1.5 × 0.25 =
// 0.875; a stepped track holds 0.5 until 4 s.
float ParameterTrack::ValueAt(double seconds) const {
  if (keys_.empty()) return 0.0f;
  if (seconds <= keys_.front().time) return keys_.front().value;
  if (seconds >= keys_.back().time) return keys_.back().value;
  size_t i = 1;
  while (keys_[i].time < seconds) ++i;  // keys_[i - 1].time < seconds <= keys_[i].time
  const Keyframe& a = keys_[i - 1];
  const Keyframe& b = keys_[i];
  // An exact hit returns the later key's value, so a stepped option changes exactly at its
  // keyframe time.
  if (seconds == b.time) return b.value;
  if (stepped_) return a.value;
  const double f = (seconds - a.time) / (b.time - a.time);
  return static_cast<float>(a.value + (b.value - a.value) * f);
}

// Four beats to a bar, so bars = seconds × bpm / 240; 3 s at 120 bpm is 1.5 bars, which gives
// phase 0.5.
double BarPhase(double seconds, double bpm) {
  const double bars = seconds * bpm / 60.0 / 4.0;
  const double phase = bars - std::floor(bars);
  return phase >= 1.0 ? 0.0 : phase;  // rounding of tiny negative fractions
}

}  // namespace lumenrender
