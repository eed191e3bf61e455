/*
 * Turns output and viewport sizes into the pipeline's sizes: a render scale from an option or from
 * the pixel count, render sides of at least 16, the field grid, and block grids derived from the
 * field by rounding up.
 */
#include "fxbase/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace fxbase {

float RenderScaleFor(bool haveParam, float renderScaleValue, int width, int height) {
  long option = 0;
  // Non-finite or huge values leave option at 0, which is Auto, so lroundf only gets values a long
  // can hold.
  if (haveParam && std::isfinite(renderScaleValue) && std::fabs(renderScaleValue) < 1e6f) {
    option = std::lroundf(renderScaleValue);
  }
  switch (option) {
    case 1:
      return 1.0f;
    case 2:
      return 0.75f;
    case 3:
      return 0.5f;
    default:
      break;
  }
  const double pixels = double(width) * double(height);
  if (pixels <= 1.0) return 1.0f;
  // Auto scales the area down to a 3840 x 2160 pixel count: 7680 x 4320 gives a = 0.5, and any
  // scale of 0.92 or more stays at full size.
  const double a = std::sqrt(8294400.0 / pixels);  // 3840 x 2160
  return a < 0.92 ? float(a) : 1.0f;
}

Size RenderSizeFor(int width, int height, float scale) {
  auto side = [scale](int v) {
    const float scaled = float(v) * scale;
    const long rounded = std::isfinite(scaled) ? std::lroundf(scaled) : 16;
    return int(std::clamp<long>(rounded, 16, 1L << 30));
  };
  return {side(width), side(height)};
}

bool IsLargeOutput(bool genericInertia, Size renderSize) {
  return genericInertia &&
         double(renderSize.width) * double(renderSize.height) > kLargeOutputPixels;
}

Size FieldSizeFor(uint32_t viewportWidth, uint32_t viewportHeight) {
  const double w = std::max<double>(1.0, viewportWidth);
  const double h = std::max<double>(1.0, viewportHeight);
  const double rows = std::round(double(kFieldWidth) * h / w);  // half away from zero
  if (rows <= double(kPortraitFieldHeight)) {
    // A 1920 x 1080 viewport gives round(480 x 1080 / 1920) = 270 rows, so the field is 480 x 270.
    return {kFieldWidth, int(std::max(rows, 16.0))};
  }
  // Taller than a portrait screen: every field pass costs per texel, so the
  // field keeps the aspect within a portrait field's texel count, narrower.
  const double budget = double(kFieldWidth) * double(kPortraitFieldHeight);
  // For 1080 x 4320 the rows would be 1920: columns = floor(sqrt(409440 / 4)) = 319, and the rows
  // are min(1276, 1283) = 1276.
  const double columns = std::max(1.0, std::floor(std::sqrt(budget * w / h)));
  const double tallRows = std::min(std::round(columns * h / w), std::floor(budget / columns));
  return {int(columns), int(std::min(tallRows, double(kMaxFieldHeight)))};
}

Size MaskReachBlocksFor(Size field) {
  return {std::max(1, (field.width + kMaskReachBlock - 1) / kMaskReachBlock),
          std::max(1, field.height)};
}

Size FieldBlocksFor(Size field) {
  return {std::max(1, (field.width + kFieldBlock - 1) / kFieldBlock),
          std::max(1, (field.height + kFieldBlock - 1) / kFieldBlock)};
}

Size MaskOccupancySizeFor(Size blocks) {
  // Rounds up: 121 blocks need 31 texels.
  return {std::max(1, (blocks.width + 3) / 4), std::max(1, blocks.height)};
}

}  // namespace fxbase
