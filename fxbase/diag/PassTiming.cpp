#include "fxbase/diag/PassTiming.h"

#include <GL/glew.h>

#include <cstdio>

#include "platform/Platform.h"

namespace fxbase::diag {

namespace {

struct PassTimingState {
  bool enabled = platform::GetEnvironment("FX_PASS_TIMES");
  bool queriesCreated = false;
  GLuint queries[kStageCount] = {};
  bool pending[kStageCount] = {};
  double accumulatedMs[kStageCount] = {};
  double lastFrameMs[kStageCount] = {};
  int open = -1;
  int frames = 0;
};

// Decided at load; shared by every instance, touched only from the render thread.
PassTimingState gTiming;

}  // namespace

bool PassTimingEnabled() { return gTiming.enabled; }
const double* LastFrameStageMs() { return gTiming.lastFrameMs; }

void BeginStage(Stage stage) {
  PassTimingState& t = gTiming;
  if (!t.enabled) return;
  if (!t.queriesCreated) {
    glGenQueries(kStageCount, t.queries);
    t.queriesCreated = true;
  }
  if (t.open >= 0) glEndQuery(GL_TIME_ELAPSED);
  glBeginQuery(GL_TIME_ELAPSED, t.queries[stage]);
  t.pending[stage] = true;
  t.open = stage;
}

void EndFrame() {
  PassTimingState& t = gTiming;
  if (!t.enabled) return;
  if (t.open >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    t.open = -1;
  }
  for (int i = 0; i < kStageCount; ++i) {
    if (!t.pending[i]) continue;
    GLuint64 ns = 0;
    glGetQueryObjectui64v(t.queries[i], GL_QUERY_RESULT, &ns);
    t.lastFrameMs[i] = double(ns) / 1e6;
    t.accumulatedMs[i] += t.lastFrameMs[i];
    t.pending[i] = false;
  }
  if (++t.frames % 30 == 0) {
    const double* a = t.accumulatedMs;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f "
                 "blit %.3f debris %.3f\n",
                 a[0] / 30, a[1] / 30, a[2] / 30, a[3] / 30, a[4] / 30, a[5] / 30, a[6] / 30,
                 a[7] / 30);
    std::fflush(stderr);
    for (double& v : t.accumulatedMs) v = 0.0;
  }
}

}  // namespace fxbase::diag
