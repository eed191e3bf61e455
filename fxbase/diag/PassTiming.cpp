#include "fxbase/diag/PassTiming.h"

#include <GL/glew.h>

#include <cstdio>

#include "platform/Platform.h"

namespace fxbase::diag {

namespace {

// Stage times are differences of GPU timestamps: a stage runs from its own
// stamp to the next stage's (the last one to the frame-end stamp). Hosts time
// their plugins with an elapsed-time query held open around the process
// call, and a second elapsed-time query inside it would be a GL error;
// timestamps nest in anything.
constexpr int kFrameEndStamp = kStageCount;

struct PassTimingState {
  bool enabled = platform::GetEnvironment("FX_PASS_TIMES");
  bool queriesCreated = false;
  GLuint stamps[kStageCount + 1] = {};  // one per stage start, then the frame end
  int endStamp[kStageCount] = {};       // the stamp that ended each pending stage
  bool pending[kStageCount] = {};
  double accumulatedMs[kStageCount] = {};
  double lastFrameMs[kStageCount] = {};
  int open = -1;
  int frames = 0;
};

// Decided at load; shared by every instance, touched only from the render thread.
PassTimingState gTiming;

// Ends the open stage at `stamp`, which has just been recorded.
void CloseOpenStage(PassTimingState& t, int stamp) {
  if (t.open < 0) return;
  t.endStamp[t.open] = stamp;
  t.pending[t.open] = true;
  t.open = -1;
}

}  // namespace

bool PassTimingEnabled() { return gTiming.enabled; }
const double* LastFrameStageMs() { return gTiming.lastFrameMs; }

void BeginStage(Stage stage) {
  PassTimingState& t = gTiming;
  if (!t.enabled) return;
  if (!t.queriesCreated) {
    glGenQueries(kStageCount + 1, t.stamps);
    t.queriesCreated = true;
  }
  glQueryCounter(t.stamps[stage], GL_TIMESTAMP);
  CloseOpenStage(t, stage);
  t.open = stage;
}

void EndFrame() {
  PassTimingState& t = gTiming;
  if (!t.enabled) return;
  if (t.open >= 0) {
    glQueryCounter(t.stamps[kFrameEndStamp], GL_TIMESTAMP);
    CloseOpenStage(t, kFrameEndStamp);
  }
  for (int i = 0; i < kStageCount; ++i) {
    if (!t.pending[i]) continue;
    // Waits for the GPU: this diagnostic drains the pipeline while it is on.
    GLuint64 beginNs = 0, endNs = 0;
    glGetQueryObjectui64v(t.stamps[i], GL_QUERY_RESULT, &beginNs);
    glGetQueryObjectui64v(t.stamps[t.endStamp[i]], GL_QUERY_RESULT, &endNs);
    t.lastFrameMs[i] = endNs > beginNs ? double(endNs - beginNs) / 1e6 : 0.0;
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
