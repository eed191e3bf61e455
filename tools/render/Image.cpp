/*
 * Pixel operations on Image's packed RGBA buffers. Most work in place; Resize and ContactSheet
 * build new images. Resize weights each source pixel by the area it shares with a destination
 * pixel. ContactSheet uses Resize to shrink each picture into a grid cell before copying it onto
 * an opaque background.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>

namespace lumenrender {

// Adding 127 before dividing by 255 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127)
// / 255 = 100.
void Premultiply(Image& image) {
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * a + 127) / 255);
  }
}

void Unpremultiply(Image& image) {
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      // Alpha 0 leaves no colour to recover, so the channel is zeroed rather than dividing by
      // zero.
      if (a == 0) {
        image.rgba[i + c] = 0;
      } else {
        // Adding a / 2 rounds to nearest: 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a
        // round trip from 200 lands one step lower.
        const unsigned v = (image.rgba[i + c] * 255u + a / 2) / a;
        image.rgba[i + c] = static_cast<uint8_t>(std::min(v, 255u));
      }
    }
  }
}

void CompositeOverBlack(Image& image) {
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
}

void FlipRows(Image& image) {
  const size_t stride = static_cast<size_t>(image.width) * 4;
  // Integer halving leaves the middle row of an odd height where it is.
  for (int y = 0; y < image.height / 2; ++y) {
    uint8_t* a = &image.rgba[y * stride];
    uint8_t* b = &image.rgba[(image.height - 1 - y) * stride];
    std::swap_ranges(a, a + stride, b);
  }
}

Image Resize(const Image& source, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  Image out(width, height);
  if (source.empty()) return out;
  // sx and sy are source pixels per destination pixel, so destination column x covers source span
  // [x * sx, (x + 1) * sx). Shrinking 10 columns to 4 gives sx = 2.5, and column 1 covers half of
  // pixel 2 plus pixels 3 and 4, with weights 0.5, 1 and 1.
  const double sx = static_cast<double>(source.width) / width;
  const double sy = static_cast<double>(source.height) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double acc[4] = {0, 0, 0, 0};
      double total = 0;
      // Weighted sum over every source pixel the destination pixel overlaps.
      for (int yy = static_cast<int>(y0);
           yy < std::min(source.height, static_cast<int>(std::ceil(y1))); ++yy) {
        // This is the overlap of source row yy with the span. The truncated and ceiled bounds can
        // reach a row with no overlap, which is skipped.
        const double wy = std::min(y1, yy + 1.0) - std::max(y0, static_cast<double>(yy));
        if (wy <= 0) continue;
        for (int xx = static_cast<int>(x0);
             xx < std::min(source.width, static_cast<int>(std::ceil(x1))); ++xx) {
          const double wx = std::min(x1, xx + 1.0) - std::max(x0, static_cast<double>(xx));
          if (wx <= 0) continue;
          const double w = wx * wy;
          const uint8_t* p = source.Pixel(xx, yy);
          for (int c = 0; c < 4; ++c) acc[c] += p[c] * w;
          total += w;
        }
      }
      uint8_t* d = out.Pixel(x, y);
      for (int c = 0; c < 4; ++c)
        d[c] =
            total > 0 ? static_cast<uint8_t>(std::clamp(std::lround(acc[c] / total), 0L, 255L)) : 0;
    }
  }
  return out;
}

Image ContactSheet(const std::vector<Image>& pictures, int columns, int cellWidth, int cellHeight,
                   int gap, const uint8_t background[3]) {
  const int count = static_cast<int>(pictures.size());
  // Columns are clamped to the picture count, so 3 pictures asked for 5 columns get 3. Rows round
  // up, so 7 pictures in 3 columns need 3 rows.
  columns = std::max(1, std::min(columns, std::max(1, count)));
  const int rows = std::max(1, (count + columns - 1) / columns);
  cellWidth = std::max(1, cellWidth);
  cellHeight = std::max(1, cellHeight);
  gap = std::max(0, gap);
  Image sheet(columns * cellWidth + (columns + 1) * gap, rows * cellHeight + (rows + 1) * gap);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = background[0];
    sheet.rgba[i + 1] = background[1];
    sheet.rgba[i + 2] = background[2];
    sheet.rgba[i + 3] = 255;
  }
  for (int i = 0; i < count; ++i) {
    const Image& pic = pictures[i];
    if (pic.empty()) continue;
    // The smaller ratio makes both sides fit. A 400x200 picture in a 100x100 cell gets fit 0.25,
    // giving a 100x50 thumbnail placed (100 - 50) / 2 = 25 rows down.
    const double fit = std::min(static_cast<double>(cellWidth) / pic.width,
                                static_cast<double>(cellHeight) / pic.height);
    const int w = std::max(1, std::min(cellWidth, static_cast<int>(std::lround(pic.width * fit))));
    const int h =
        std::max(1, std::min(cellHeight, static_cast<int>(std::lround(pic.height * fit))));
    const Image thumb = Resize(pic, w, h);
    const int ox = gap + (i % columns) * (cellWidth + gap) + (cellWidth - w) / 2;
    const int oy = gap + (i / columns) * (cellHeight + gap) + (cellHeight - h) / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* s = thumb.Pixel(x, y);
        uint8_t* d = sheet.Pixel(ox + x, oy + y);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        // The thumbnail's colour is copied without blending over the background, and alpha is
        // forced opaque.
        d[3] = 255;
      }
  }
  return sheet;
}

}  // namespace lumenrender
