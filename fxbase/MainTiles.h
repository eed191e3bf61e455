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

class MainTiles {
 public:
  static constexpr int kTileSize = 16;

  bool Compile();
  void Release();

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
  PassProgram program_;
  // GL_R8, one texel per tile; kept for the last two grids, so an instance
  // drawn at two sizes in turns makes none per frame.
  RecentTargets classes_;
  Size grid_;
  int edgeTiles_ = 0;
  GLuint pointArray_ = 0;
};

}  // namespace fxbase
