// The frame clock and the bar counter, through the clock functions the
// process call uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ffgl/FrameClock.h"
#include "plugin/MIRA_LumenDrifter.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using lumen::FrameClock;

// Runs `hostTimes` through the demo clock and returns (time, deltaTime) of
// the last update.
std::pair<float, float> DemoClockAfter(std::initializer_list<double> hostTimes) {
  FrameClock clock;
  for (double t : hostTimes) lumen::UpdateFrameClock(clock, true, t, 0);
  return {clock.time, clock.deltaTime};
}

TEST(FrameClock, DemoClockFollowsHostTime) {
  struct Case {
    const char* what;
    std::initializer_list<double> hostTimes;
    float time, deltaTime;
  };
  const Case cases[] = {
      {"steady 60 fps", {1.0, 1.0 + 1.0 / 60}, float(1.0 + 1.0 / 60), float(1.0 + 1.0 / 60) - 1.f},
      {"wraps at 4096 s with zero step", {4096.0 - 0.1, 4096.0 + 0.05}, 0.05f, 0.f},
      {"a jump is limited to 0.25 s", {5.0, 15.0}, 15.f, 0.25f},
      {"time standing still", {3.0, 3.0}, 3.f, 0.f},
      {"time going backwards", {3.0, 2.0}, 2.f, 0.f},
      {"negative host time keeps its sign", {-5000.0}, float(std::fmod(-5000.0, 4096.0)), 0.f},
  };
  for (const Case& c : cases) {
    auto [time, delta] = DemoClockAfter(c.hostTimes);
    EXPECT_FLOAT_EQ(time, c.time) << c.what;
    EXPECT_FLOAT_EQ(delta, c.deltaTime) << c.what;
  }
}

TEST(FrameClock, FrameCountsFromOne) {
  FrameClock clock;
  lumen::UpdateFrameClock(clock, true, 0.0, 0);
  EXPECT_EQ(clock.frame, 1);
  lumen::UpdateFrameClock(clock, false, 0.0, 0);
  lumen::UpdateFrameClock(clock, true, 0.0, 0);
  EXPECT_EQ(clock.frame, 3);
}

TEST(FrameClock, WallClockMeasuresFromConstruction) {
  FrameClock clock;
  clock.startNanoseconds = 1'000'000'000'000;
  lumen::UpdateFrameClock(clock, false, 99.0, clock.startNanoseconds + 2'500'000'000);
  EXPECT_FLOAT_EQ(clock.time, 2.5f);
  EXPECT_FLOAT_EQ(clock.deltaTime, 2.5f);  // the first frame spans the time since construction
  lumen::UpdateFrameClock(clock, false, 99.0, clock.startNanoseconds + 2'000'000'000);
  EXPECT_FLOAT_EQ(clock.deltaTime, -0.5f);  // a clock set back shows as a negative step
}

TEST(FrameClock, BeatDefaultsBeforeTheHostSendsThem) {
  MIRA_LumenDrifter effect;  // constructing an effect makes no GL call
  EXPECT_FLOAT_EQ(effect.GetBpm(), 120.f);
  EXPECT_FLOAT_EQ(effect.GetBarPhase(), 0.f);
  EXPECT_DOUBLE_EQ(effect.GetHostTime(), 0.0);
}

TEST(BeatClock, CountsBarsWhenThePhaseFallsByMoreThanHalf) {
  struct Case {
    std::initializer_list<float> phases;
    float beatClock;
  };
  const Case cases[] = {
      {{0.9f, 0.95f, 0.02f}, 1.02f}, {{0.6f, 0.05f}, 1.05f},  // fell by 0.55
      {{0.6f, 0.2f}, 0.2f},                                   // fell by 0.4 only
      {{0.4f, 0.1f}, 0.1f},          {{0.9f, 0.1f, 0.9f, 0.1f}, 2.1f},
  };
  for (const Case& c : cases) {
    lumen::BarCounter bars;
    float beat = 0.f;
    for (float p : c.phases) beat = lumen::AdvanceBeatClock(bars, p);
    EXPECT_FLOAT_EQ(beat, c.beatClock);
  }
  lumen::BarCounter bars;
  lumen::AdvanceBeatClock(bars, 0.9f);
  EXPECT_FLOAT_EQ(lumen::PeekBeatClock(bars, 0.1f), 0.1f);  // peeking does not advance
  EXPECT_FLOAT_EQ(lumen::AdvanceBeatClock(bars, 0.1f), 1.1f);
}

#if !defined(_WIN32)
// The switch is decided once per process, so each case runs in a child.
int DemoClockInChild(const char* value) {
  pid_t pid = fork();
  if (pid == 0) {
    if (value) {
      setenv("FX_DEMO_CLOCK", value, 1);
    } else {
      unsetenv("FX_DEMO_CLOCK");
    }
    const bool first = lumen::DemoClockEnabled();
    // Later changes of the environment have no effect.
    if (value) {
      unsetenv("FX_DEMO_CLOCK");
    } else {
      setenv("FX_DEMO_CLOCK", "1", 1);
    }
    _exit(first == lumen::DemoClockEnabled() ? (first ? 1 : 0) : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FrameClock, DemoClockSwitchIsReadOncePerProcess) {
  EXPECT_EQ(DemoClockInChild(nullptr), 0);
  EXPECT_EQ(DemoClockInChild(""), 1);  // an empty value switches it on
  EXPECT_EQ(DemoClockInChild("0"), 1);
}
#endif

}  // namespace
