/*
 * Narrows 16-bit pictures to 8 bits, reallocating only on a size change; 32768 rounds to
 * (32768*255+32767)/65535 = 128.
 */
#include "media/Frame.h"

namespace lumenmedia {

void To8Bit(const Image16& source, lumenrender::Image* out) {
  if (out->width != source.width || out->height != source.height)
    *out = lumenrender::Image(source.width, source.height);
  for (size_t i = 0; i < source.rgba.size(); ++i)
    out->rgba[i] = static_cast<uint8_t>((source.rgba[i] * 255u + 32767u) / 65535u);
}

}  // namespace lumenmedia
