// The debris drawing: the effect picture stretched over the frame viewport
// of the host's framebuffer, with every living piece drawn in its material's
// shape in front of or behind it, their glow and floor shadow. The passes:
// the piece table, each piece's projected centre and reach and what the
// drawing needs of it, worked out once a frame instead of once a pixel;
// from it, a tile list of the pieces that can touch each 8 x 8 pixel tile
// of the output (first for blocks of 4 x 4 tiles over all pieces, then for
// each tile over its block's); the bare composite (the effect picture
// alone, a blit at the render size) over the viewport; then the composite
// with pieces over the tiles that have any (one point each; the bottom
// rows of tiles, which may hold the floor strip, by a program that also
// draws floor shadows), visiting only those pieces, so a pixel no piece
// reaches costs about a copy.
#pragma once

#include <string_view>

#include "fxbase/PassProgram.h"
#include "fxbase/RenderTargets.h"
#include "fxbase/debris/DebrisMaterials.h"
#include "fxbase/debris/DebrisState.h"

namespace fxbase {

// Tiles of the output for a viewport: 8 x 8 pixels each from the
// viewport's lower left corner (the last column and row cut by its edges),
// at least one.
constexpr int kDebrisTilePixels = 8;
Size DebrisTileCount(int viewportWidth, int viewportHeight);
// The tile list's first level: blocks of 4 x 4 tiles from the lower left
// (the last column and row cut), at least one.
constexpr int kDebrisBlockTiles = 4;
Size DebrisBlockCount(Size tiles);
// The rows of tiles from the bottom that may hold pixels of the floor strip
// (uv.y < 0.08), where floor shadows are drawn: one more than cover it, for
// rounding; at most all rows.
int DebrisFloorTileRows(int viewportHeight);

// Rows of the piece table (one column per piece): the reach the tile list
// reads, then what the drawing reads of each piece, worked out once a frame.
constexpr int kDebrisTableRows = 10;

// The drawing program is compiled once per shape kind and lighting, when a
// material of that kind is first drawn (a soft cloud that adds half of its
// light or more glows instead of being lit); the reach, tile-list and bare
// programs serve all.
class DebrisDrawing {
 public:
  static constexpr int kShapeKinds = kShapeDigital + 1;
  static constexpr int kProgramKinds = 2 * kShapeKinds;

  // Whether the room's light falls on the material's pieces: not on light
  // points and sparks, nor on gas that adds half of its light or more.
  static bool Lit(const DebrisMaterial& material);

  bool Compile(const DebrisMaterial& material);
  // The same library with another main for the drawing program, drawn in
  // one pass over the whole viewport instead of over the tiles with pieces
  // (tests compare the tiled drawing with a plain loop over all pieces).
  bool CompileWith(std::string_view drawText, const DebrisMaterial& material);
  bool Ready(const DebrisMaterial& material) const;
  void Release();

  // The tile list target for the frame viewport (and the piece table and
  // its uniform-buffer copy); false when they cannot be made.
  bool EnsureTiles(int viewportWidth, int viewportHeight);
  const ffglex::FFGLFBO& Tiles() const { return tileTargets_.Latest(); }

  struct Settings {
    float dt = 1.f / 60.f;  // field time step: one frame of shutter
    float aspect = 1.f;
    float ptime = 0.f;
  };
  // The effect picture the pieces are drawn over.
  struct Effect {
    GLuint texture = 0;
    // Its framebuffer and size, when it has one: a picture of the viewport's
    // size is copied to the host's framebuffer with a blit where no piece
    // reaches (0: composited by a full-viewport pass).
    GLuint framebuffer = 0;
    Size size;
  };
  // Reads the current state and atlas (after the flip); draws with the
  // program of the material's kind.
  void Run(const FrameContext& frame, const DebrisState& state, const Effect& effect,
           const Settings& settings, const DebrisMaterial& material);

 private:
  bool CompileShared();
  // The program for a material: -1 for a shape out of range.
  static int ProgramKind(const DebrisMaterial& material);
  // Where no piece reaches: the effect picture, composited with no layers.
  void DrawBare(const FrameContext& frame, const Effect& effect);

  PassProgram reach_;
  // The tile list, with the round reach of every piece, and besides (1)
  // with the bounds of its shape, for the shapes whose bounds are tighter,
  // or (2) with the weight of a soft cloud's three lobes where they lie.
  static int TileBounds(const DebrisMaterial& material);
  static constexpr int kTileBoundKinds = 3;
  // The tile list's passes: per kind of bounds, and (kBlockPass) the first
  // level, over blocks of tiles with the round reach.
  static constexpr int kBlockPass = kTileBoundKinds;
  PassProgram tiles_[kTileBoundKinds + 1];
  PassProgram bare_;
  GLuint pointArray_ = 0;  // a vertex array without attributes: the tiles' points
  // Two for each kind: without and (1) with the floor shadows, drawn over
  // the tile rows that may hold the floor strip.
  static int ProgramIndex(int kind, bool floor) { return 2 * kind + (floor ? 1 : 0); }
  // Draws the pieces with a program: over the whole viewport for a
  // CompileWith() program, else over `count` tiles from `firstTile`.
  void DrawPieces(const FrameContext& frame, int program, const DebrisState& state, GLuint effect,
                  const Settings& settings, const DebrisMaterial& material, GLint firstTile,
                  GLsizei count);
  PassProgram programs_[2 * kProgramKinds];
  bool wholeViewport_[kProgramKinds] = {};  // a CompileWith() program (with floor shadows)
  ffglex::FFGLFBO pieceTable_;              // 96 x kDebrisTableRows, written by reach_
  // A copy of the piece table in a buffer, made on the GL side after the
  // piece pass, and a buffer texture over it, which the tile list and the
  // drawing read: a software rasteriser fetches a texel of it for each pixel
  // of a block as one load, where it reads a uniform block one float per
  // pixel at a time.
  GLuint pieceBuffer_ = 0;
  GLuint pieceTexture_ = 0;
  void CopyPieceTable(const FrameContext& frame) const;
  // The tile list and its first level (a set per block of tiles), kept for
  // the last two viewport sizes.
  RecentTargets tileTargets_;
  RecentTargets blockTargets_;
};

}  // namespace fxbase
