// The per-instance frame clock: `time`, `deltaTime` and `frame` for the
// shaders, on the wall clock or, with FX_DEMO_CLOCK set, on the host's time;
// and the running bar count behind `beatClock`.
#pragma once

#include <cstdint>

namespace lumen {

struct FrameClock {
  int64_t startNanoseconds = 0;  // wall-clock reading at construction
  float time = 0.f;
  float deltaTime = 0.f;
  float previousTime = 0.f;
  int32_t frame = 0;
};

struct BarCounter {
  float bars = 0.f;
  float lastPhase = 0.f;
};

// One clock update per process call. `demoClock` selects the host time
// (seconds, as the host last set it); `nowNanoseconds` is the wall clock.
void UpdateFrameClock(FrameClock& clock, bool demoClock, double hostTime, int64_t nowNanoseconds);

// The process-wide demo-clock switch: FX_DEMO_CLOCK present (any value),
// looked up once per process on first use.
bool DemoClockEnabled();

// Advances the bar count when the phase fell by more than half a bar since
// the previous call (at most one bar per call) and answers bars + phase.
float AdvanceBeatClock(BarCounter& counter, float barPhase);
// bars + phase without advancing.
inline float PeekBeatClock(const BarCounter& counter, float barPhase) {
  return counter.bars + barPhase;
}

}  // namespace lumen
