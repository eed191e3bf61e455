/*
 * Decides, per tile of the main pass's area, which main-program variant may draw it, by rendering
 * one texel per tile into a class texture. Plan gathers the frame's band, inertia reach,
 * moving-block and side-trace inputs into a Request, and Run draws the classification pass. A
 * failed Run leaves the one-piece plan in place. The draw step then renders the tiles as points,
 * plus edge quads. CountClasses reads the last class texture back to tally the tiles of each
 * class.
 */
#include "fxbase/MainTiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FxText.h"
#include "fxbase/PassScope.h"
#include "fxbase/ShaderAssembly.h"

namespace fxbase {

// Creates the point vertex array only once; it fails if either the program or the array is
// missing.
bool MainTiles::Compile() {
  if (!program_.Compile(fxtext::passes_main_tiles_frag)) return false;
  if (pointArray_ == 0) glGenVertexArrays(1, &pointArray_);
  return pointArray_ != 0;
}

void MainTiles::Release() {
  PlanOnePiece();
  program_.Release();
  classes_.Release();
  grid_ = Size();
  edgeTiles_ = 0;
  if (pointArray_ != 0) glDeleteVertexArrays(1, &pointArray_);
  pointArray_ = 0;
}

void MainTiles::Plan(const FrameContext& frame, const TileEffect& effect, const FrameInputs& in) {
  // Resets to one piece first, so an early return leaves the frame drawn whole; inTiles_ is set
  // only after Run succeeds.
  PlanOnePiece();
  // The rows that lie below the effect's band for every pixel.
  const int below = effect.band && in.belowBandReady
                        ? RowsBelowBand(in.area.height, in.band + effect.bandOffset, in.inertia)
                        : 0;
  // The inertia taps' reach: 0.04 of the height, the x offsets scaled by
  // the aspect, and a margin for rounding.
  const float reachX =
      0.04f * 1.001f * float(in.resolution.height) / float(in.resolution.width) + 1e-4f;
  const float reachY = 0.04f * 1.001f + 1e-4f;
  // A zero-width resolution makes reachX infinite, which disables the moving-block test.
  const bool blocks = in.movingBlocks != 0 && std::isfinite(reachX) && reachX >= 0.f;

  SideTrace trace;
  trace.reach = in.traceReach;
  trace.reachScale = effect.traceReachScale;
  trace.steps = effect.traceSteps;
  trace.direction = in.traceDirection;

  Request r;
  r.area = in.area;
  r.belowRows = below;
  r.movingBlocks = blocks ? in.movingBlocks : 0;
  r.field = in.field;
  // The wrapper shifts nothing unless Inertia > 0 (never without the generic
  // inertia): then its twins without the taps draw the same everywhere.
  r.nothingMoves = !(in.inertia > 0.f);
  r.reachX = reachX;
  r.reachY = reachY;
  r.maskReach = in.maskReach;
  // Points at the local trace, which stays valid only for the Run call below.
  r.trace = effect.trace && in.haveTrace ? &trace : nullptr;
  r.inertia = in.inertia;
  const bool ran = Run(frame, r);
  RestoreFrameViewport(frame);
  if (!ran) return;
  inTiles_ = true;
  belowRows_ = below;
}

bool MainTiles::Run(const FrameContext& frame, const Request& r) {
  if (!program_.Ready() || pointArray_ == 0 || r.area.width <= 0 || r.area.height <= 0) {
    return false;
  }
  // Ceiling division; if kTileSize were 64, a 1000×600 area would give a 16×10 grid.
  const Size grid{(r.area.width + kTileSize - 1) / kTileSize,
                  (r.area.height + kTileSize - 1) / kTileSize};
  ffglex::FFGLFBO* classes = classes_.Ensure(grid.width, grid.height, GL_R8);
  // grid_ stays empty when the class target cannot be made, so CountClasses then reads nothing.
  grid_ = classes ? grid : Size();
  if (!classes) return false;
  const bool cutX = grid.width * kTileSize > r.area.width;
  const bool cutY = grid.height * kTileSize > r.area.height;
  // Cut tiles are the last column and the last row, with the shared corner counted once: a 16×10
  // grid cut both ways has 10 + 15 = 25.
  edgeTiles_ = (cutX ? grid.height : 0) + (cutY ? grid.width - (cutX ? 1 : 0) : 0);
  // The wrapper moves uv by the clamped displacement (at most 0.02 long)
  // times Inertia where Inertia > 0; a little more for rounding.
  const float shift = r.inertia > 0.f ? 0.02f * r.inertia * 1.001f + 1e-6f : 0.f;
  const bool traceOn = r.trace && r.maskReach != 0 && std::isfinite(shift) && shift < 1.f;

  PassScope pass(frame, PassTarget::Of(*classes), program_);
  // moveMode is 0 when nothing moves, 2 when a moving-block texture exists, and 1 otherwise.
  pass.Input("movingBlocks", r.movingBlocks)
      .Input("maskReach", r.maskReach)
      .Set("areaSize", float(r.area.width), float(r.area.height))
      .Set("tileSize", float(kTileSize))
      .Set("moveMode", r.nothingMoves        ? 0.f
                       : r.movingBlocks != 0 ? 2.f
                                             : 1.f)
      .Set("fieldSize", float(r.field.width), float(r.field.height))
      .Set("tapReach", r.reachX, r.reachY)
      .Set("belowRows", float(r.belowRows))
      .Set("traceOn", traceOn ? 1.f : 0.f);
  // The trace values are sent whenever a trace is given, even if traceOn came out 0.
  if (r.trace) {
    pass.Set("reach", r.trace->reach)
        .Set("reachScale", r.trace->reachScale)
        .Set("steps", float(r.trace->steps))
        .Set("direction", r.trace->direction);
  }
  pass.Set("shift", traceOn ? shift : 0.f, traceOn ? shift : 0.f).Draw();
  return true;
}

void MainTiles::CountClasses(int (&counts)[8]) const {
  std::fill(std::begin(counts), std::end(counts), 0);
  const ffglex::FFGLFBO& classes = classes_.Latest();
  if (!classes.Exists()) return;
  std::vector<uint8_t> texels(size_t(grid_.width) * size_t(grid_.height) * 4);
  GLint read = 0;
  // The host's read framebuffer binding is saved and restored around the readback.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, classes.GetGLID());
  glReadPixels(0, 0, grid_.width, grid_.height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  // Only the low three bits of each texel's red byte are read as its class, so every tile lands in
  // one of the eight bins.
  for (size_t i = 0; i < texels.size(); i += 4) ++counts[texels[i] & 7];
}

}  // namespace fxbase
