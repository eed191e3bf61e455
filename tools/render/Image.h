// 8-bit RGBA pictures in memory and the few operations the render tool and the
// benchmark need on them. Rows run top to bottom, four bytes per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumenrender {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// Straight alpha -> premultiplied, in place (rounded).
void Premultiply(Image& image);
// Premultiplied -> straight alpha, in place; fully transparent pixels become 0.
// Colour above alpha (not a valid premultiplied pixel) saturates at 255.
void Unpremultiply(Image& image);
// A premultiplied picture as a host shows it over black: colour unchanged,
// alpha set to 255.
void CompositeOverBlack(Image& image);
// Reverses the row order in place (GL rows run bottom to top).
void FlipRows(Image& image);
// Area-averaging resize; averages premultiplied colour, which is the correct
// space for it. Sizes below 1 are raised to 1.
Image Resize(const Image& source, int width, int height);

// Lays pictures out in a grid of `columns` cells of cellWidth x cellHeight with
// `gap` pixels between cells and around the border, on an opaque background.
// Each picture is resized to fit its cell (keeping its aspect) and centred.
Image ContactSheet(const std::vector<Image>& pictures, int columns, int cellWidth, int cellHeight,
                   int gap, const uint8_t background[3]);

}  // namespace lumenrender
