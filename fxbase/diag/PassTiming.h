// Per-stage GPU timing of the frame, switched on by FX_PASS_TIMES (read once
// when the library is loaded): every 30 frames one line of average stage
// times goes to standard error. Off, it costs nothing.
#pragma once

namespace fxbase::diag {

enum Stage { kStab, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kStageCount };

bool PassTimingEnabled();
void BeginStage(Stage stage);
// Ends the open stage, waits for the results and prints every 30th frame.
void EndFrame();
// GPU milliseconds of each stage in the last timed frame (all 0 when off).
const double* LastFrameStageMs();

}  // namespace fxbase::diag
