// Sizes the frame pipeline derives from the output: the render scale and
// render size of the main pass, the field size, and the large-output switch
// of the inertia pre-filter.
#pragma once

#include <cstdint>

namespace fxbase {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }
};

// Render_Scale option index: 1 "Full", 2 "75%", 3 "50%", anything else "Auto".
// `haveParam` false counts as "Auto".
float RenderScaleFor(bool haveParam, float renderScaleValue, int width, int height);

// Each side scaled and rounded half away from zero, at least 16.
Size RenderSizeFor(int width, int height, float scale);

// The inertia displacement is pre-filtered once per frame above this many
// render pixels.
constexpr double kLargeOutputPixels = 4000000.0;
bool IsLargeOutput(bool genericInertia, Size renderSize);

// 480 texels wide with rows following the plugin viewport's aspect, at least
// 16, up to a 9:16 portrait output (480 x 853). Taller outputs keep their
// aspect in a narrower field of at most as many texels (and at most
// kMaxFieldHeight rows).
constexpr int kFieldWidth = 480;
constexpr int kPortraitFieldHeight = 853;
constexpr int kMaxFieldHeight = 8192;
Size FieldSizeFor(uint32_t viewportWidth, uint32_t viewportHeight);

// The block grid of the trace bound (MaskReach): blocks of 8 field texels
// along a row, one row per field row.
constexpr int kMaskReachBlock = 8;
Size MaskReachBlocksFor(Size field);
// The occupancy target behind it holds four blocks of a row per texel.
Size MaskOccupancySizeFor(Size blocks);
// Blocks of 8 x 8 field texels, the last row and column cut by the field's
// edge: the grid of the moving region (MovingRegion) and of the blur's reach.
constexpr int kFieldBlock = 8;
Size FieldBlocksFor(Size field);

}  // namespace fxbase
