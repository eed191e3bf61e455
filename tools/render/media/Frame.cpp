#include "media/Frame.h"

#include <algorithm>

namespace lumenmedia {

void Premultiply16(Image16& image) {
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const uint64_t a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<uint16_t>((image.rgba[i + c] * a + 32767) / 65535);
  }
}

void Unpremultiply16(Image16& image) {
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const uint64_t a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      if (a == 0) {
        image.rgba[i + c] = 0;
      } else {
        const uint64_t v = (image.rgba[i + c] * 65535ull + a / 2) / a;
        image.rgba[i + c] = static_cast<uint16_t>(std::min<uint64_t>(v, 65535));
      }
    }
  }
}

void To8Bit(const Image16& source, lumenrender::Image* out) {
  if (out->width != source.width || out->height != source.height)
    *out = lumenrender::Image(source.width, source.height);
  for (size_t i = 0; i < source.rgba.size(); ++i)
    out->rgba[i] = static_cast<uint8_t>((source.rgba[i] * 255u + 32767u) / 65535u);
}

void FlattenOver(lumenrender::Image& image, const uint8_t background[3]) {
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned rest = 255u - image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = image.rgba[i + c] + (background[c] * rest + 127u) / 255u;
      image.rgba[i + c] = static_cast<uint8_t>(std::min(v, 255u));
    }
    image.rgba[i + 3] = 255;
  }
}

void FlattenOver(Image16& image, const uint8_t background[3]) {
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const uint64_t rest = 65535u - image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      const uint64_t v = image.rgba[i + c] + (background[c] * 257ull * rest + 32767u) / 65535u;
      image.rgba[i + c] = static_cast<uint16_t>(std::min<uint64_t>(v, 65535));
    }
    image.rgba[i + 3] = 65535;
  }
}

}  // namespace lumenmedia
