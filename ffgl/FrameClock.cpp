/*
 * Computes per-frame timing values for shaders and a running beat position. A frame clock follows
 * either host time or the wall clock, and a bar counter turns the host's bar phase into a position
 * that keeps increasing.
 */
#include "ffgl/FrameClock.h"

#include <cmath>
#include <mutex>

#include "platform/Platform.h"

namespace lumen {

bool DemoClockEnabled() {
  static std::once_flag once;
  static bool enabled = false;
  std::call_once(once, [] { enabled = platform::GetEnvironment("FX_DEMO_CLOCK"); });
  return enabled;
}

void UpdateFrameClock(FrameClock& clock, bool demoClock, double hostTime, int64_t nowNanoseconds) {
  clock.frame += 1;
  if (demoClock) {
    // Host time is wrapped at 4096 s before conversion to float to keep precision bounded. The
    // step is clamped to 0 to 0.25: going from 10.0 to 11.0 gives 0.25, and going backwards gives
    // 0.
    const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
    float d = t - clock.previousTime;
    if (d > 0.25f) {
      d = 0.25f;
    } else if (!(d > 0.f)) {  // zero, negative or not a number
      d = 0.f;
    }
    clock.time = t;
    clock.deltaTime = d;
    clock.previousTime = t;
  } else {
    const int64_t n = nowNanoseconds - clock.startNanoseconds;
    // Nanoseconds since start become seconds. This step is not clamped.
    const float t = static_cast<float>(n) / 1000000.0f / 1000.0f;
    clock.deltaTime = t - clock.previousTime;
    clock.time = t;
    clock.previousTime = t;
  }
}

float AdvanceBeatClock(BarCounter& counter, float barPhase) {
  // A phase drop of more than half a bar counts as a wrap: going from 0.9 to 0.1 adds one bar, so
  // the answer is 1.1.
  if (counter.lastPhase - 0.5f > barPhase) counter.bars += 1.f;
  counter.lastPhase = barPhase;
  return counter.bars + barPhase;
}

}  // namespace lumen
