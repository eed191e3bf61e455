// The tiles of the main pass and their classes (main_tiles.frag.glsl): for
// each tile of kTileSize pixels of the draw area, whether the body's
// displacement may shift its picture, whether the effect's sideways trace
// may meet the body there on a side whose streams are kept, and whether it
// lies wholly below the effect's band. The main programs' vertex stage
// reads the classes and draws each tile (a point, or two triangles where
// the area's edge cuts it) by the program that leaves out the most of what
// cannot show in it (MainProgramForTile).
#pragma once

#include "ffgl/FBO.h"
#include "fxbase/PassProgram.h"
#include "fxbase/RenderTargets.h"

namespace fxbase {

// An effect's sideways trace against the mask: steps from 0 to `steps` of
// (value of the reach parameter) x `reachScale` / `steps` to either side,
// the streams kept for a body on the left (int( direction + 0.5 ) == 0), on
// the right (1) or both (otherwise).
struct SideTrace {
  float reach = 0.f;
  float reachScale = 0.f;
  int steps = 0;
  float direction = 2.f;
};

// The effect's band and side trace, set once before Setup: rows at or below
// the band's parameter value plus `bandOffset` are drawn by a twin without
// the streams, tiles the trace cannot reach by a twin without the trace.
struct TileEffect {
  bool band = false;
  float bandOffset = 0.f;
  bool trace = false;
  float traceReachScale = 0.f;
  int traceSteps = 0;
};

class MainTiles {
 public:
  static constexpr int kTileSize = 16;

  bool Compile();
  void Release();

  // What one frame brings to the plan.
  struct FrameInputs {
    Size area;                    // the area the main pass fills, pixels
    Size resolution;              // the resolution its programs see
    bool belowBandReady = false;  // the twin below the band is compiled
    float band = 0.f;             // the band parameter's value
    float inertia = 0.f;          // 0 without the generic inertia
    float traceReach = 0.f, traceDirection = 2.f;
    bool haveTrace = false;   // the effect traces and has both parameters
    GLuint movingBlocks = 0;  // the moving region's blocks, 0: none this frame
    GLuint maskReach = 0;     // the trace bound, 0: none this frame
    Size field;               // the displacement field's size
  };
  // Plans the coming main pass: writes its tiles' classes when it can be
  // drawn in tiles (then InTiles()), else leaves it in one piece. Restores
  // the frame viewport.
  void Plan(const FrameContext& frame, const TileEffect& effect, const FrameInputs& in);
  // No tiles this frame (a frame whose program is not the tiled one).
  void PlanOnePiece() { inTiles_ = false, belowRows_ = 0; }
  bool InTiles() const { return inTiles_; }
  // The rows from the bottom that the plan counted as below the band.
  int BelowRows() const { return belowRows_; }

  struct Request {
    Size area;                         // the draw area's size, pixels
    int belowRows = 0;                 // rows from the bottom below the effect's band
    GLuint movingBlocks = 0;           // the moving region's blocks, 0: none this frame
    Size field;                        // the displacement field's size
    bool nothingMoves = false;         // no tile is shifted (the blocks are not read)
    float reachX = 0.f, reachY = 0.f;  // the farthest the inertia taps reach, uv
    GLuint maskReach = 0;              // the trace bound, 0: none this frame
    const SideTrace* trace = nullptr;  // null: the effect has none
    float inertia = 0.f;               // the wrapper shifts uv by at most 0.02 x inertia
  };
  // Writes the classes of the tiles of `r.area`. False when it could not:
  // then the pass is drawn in one piece.
  bool Run(const FrameContext& frame, const Request& r);

  GLuint Classes() const { return classes_.Latest().GetTextureHandle(); }
  int TileCount() const { return grid_.width * grid_.height; }
  // The tiles the area's right or top edge cuts (main_vertex.glsl draws
  // them as triangles).
  int EdgeTileCount() const { return edgeTiles_; }
  // A vertex array without attributes, for the tiles' points.
  GLuint PointArray() const { return pointArray_; }

  // For tests: how many tiles the last Run gave each class (reads the
  // classes back from the GPU).
  void CountClasses(int (&counts)[8]) const;

 private:
  bool inTiles_ = false;
  int belowRows_ = 0;
  PassProgram program_;
  // GL_R8, one texel per tile; kept for the last two grids, so an instance
  // drawn at two sizes in turns makes none per frame.
  RecentTargets classes_;
  Size grid_;
  int edgeTiles_ = 0;
  GLuint pointArray_ = 0;
};

}  // namespace fxbase
