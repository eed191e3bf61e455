// Pictures as the media library hands them over: RGBA with premultiplied
// alpha, rows top to bottom, 8 or 16 bits a channel, with the time they are
// shown at.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

namespace lumenmedia {

// A ratio such as a frame rate (30000/1001) or a time base (1/90000).
struct Rational {
  int num = 0;
  int den = 1;
  bool Valid() const { return num > 0 && den > 0; }
  double Value() const { return den != 0 ? static_cast<double>(num) / den : 0.0; }
};

// 16 bits a channel, four channels a pixel, rows top to bottom.
struct Image16 {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> rgba;  // width * height * 4 values

  // Sets the size; keeps the allocation when it is large enough.
  void Resize(int w, int h) {
    width = w;
    height = h;
    rgba.resize(static_cast<size_t>(w) * h * 4);
  }
};

struct Frame {
  bool deep = false;  // true: image16 holds the picture; false: image8
  lumenrender::Image image8;
  Image16 image16;
  double time = 0;  // seconds from the first frame

  int Width() const { return deep ? image16.width : image8.width; }
  int Height() const { return deep ? image16.height : image8.height; }
};

// 16 -> 8 bits a channel, rounded.
void To8Bit(const Image16& source, lumenrender::Image* out);

}  // namespace lumenmedia
