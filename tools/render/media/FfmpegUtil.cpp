/*
 * Shared FFmpeg helpers: readable error texts, the swscale colour matrix for a stream, and the
 * pixel conversions between packed RGBA and the four 16-bit planes that cross swscale.
 * PlanesToPacked feeds decoded straight planes into premultiplied frames, while PackedToPlanes and
 * its 8-bit counterpart Straighten prepare premultiplied frames for encoding, either with straight
 * colour or flattened over an opaque background.
 */
#include "media/FfmpegUtil.h"

#include "media/Media.h"

#include <algorithm>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace lumenmedia::detail {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // When av_strerror cannot describe the code, the number itself becomes the text.
  if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

int SwsColourspace(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

void PlanesToPacked(Planes16& planes, bool premultiply, uint16_t* rgba) {
  const uint16_t* g = planes.Plane(0);
  const uint16_t* b = planes.Plane(1);
  const uint16_t* r = planes.Plane(2);
  const uint16_t* a = planes.Plane(3);
  for (size_t i = 0; i < planes.pixels; ++i, rgba += 4) {
    const uint32_t alpha = a[i];
    if (premultiply) {
      // Adding 32767 before dividing by 65535 rounds to nearest. The largest product, 65535 ×
      // 65535 + 32767, still fits in 32 bits.
      rgba[0] = static_cast<uint16_t>((r[i] * alpha + 32767u) / 65535u);
      rgba[1] = static_cast<uint16_t>((g[i] * alpha + 32767u) / 65535u);
      rgba[2] = static_cast<uint16_t>((b[i] * alpha + 32767u) / 65535u);
    } else {
      rgba[0] = r[i];
      rgba[1] = g[i];
      rgba[2] = b[i];
    }
    rgba[3] = static_cast<uint16_t>(alpha);
  }
}

void PackedToPlanes(const uint16_t* rgba, bool keepAlpha, const uint8_t background[3],
                    Planes16& planes) {
  // Ordered so that index c matches RGBA channel c: red, green and blue lie in planes 2, 0 and 1.
  uint16_t* out[3] = {planes.Plane(2), planes.Plane(0), planes.Plane(1)};  // r, g, b
  uint16_t* a = planes.Plane(3);
  for (size_t i = 0; i < planes.pixels; ++i, rgba += 4) {
    const uint32_t alpha = rgba[3];
    if (keepAlpha) {
      // One division a pixel; float keeps 16-bit values exact to well under a step.
      const float scale = alpha ? 65535.0f / alpha : 0.0f;
      for (int c = 0; c < 3; ++c)
        out[c][i] = static_cast<uint16_t>(std::min(65535.0f, rgba[c] * scale + 0.5f));
      a[i] = static_cast<uint16_t>(alpha);
    } else {
      const uint32_t rest = 65535u - alpha;
      for (int c = 0; c < 3; ++c)
        out[c][i] = static_cast<uint16_t>(
            std::min(65535u, rgba[c] + (background[c] * 257u * rest + 32767u) / 65535u));
      a[i] = 65535;
    }
  }
}

void Straighten(lumenrender::Image& image, bool keepAlpha, const uint8_t background[3]) {
  if (keepAlpha) {
    lumenrender::Unpremultiply(image);
    return;
  }
  // The i + 3 bound stops before any trailing partial pixel.
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned rest = 255u - image.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      image.rgba[i + c] = static_cast<uint8_t>(
          std::min(255u, image.rgba[i + c] + (background[c] * rest + 127u) / 255u));
    image.rgba[i + 3] = 255;
  }
}

}  // namespace lumenmedia::detail

namespace lumenmedia {

void SetFfmpegLogging(bool verbose) { av_log_set_level(verbose ? AV_LOG_INFO : AV_LOG_QUIET); }

}  // namespace lumenmedia
