// Small helpers around FFmpeg's C interface shared by the reader and the
// writer: owners that free FFmpeg objects, and error texts. Internal to the
// media library.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"

namespace lumenmedia::detail {

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// FFmpeg's text for an error code, e.g. "Invalid data found when processing input".
std::string ErrorText(int code);

// The swscale colour matrix for a YUV picture's colour space; pictures that
// do not say take BT.709 from 720 lines up and BT.601 below (what players do).
int SwsColourspace(AVColorSpace space, int height);

// 16-bit pictures cross swscale as planes (GBRAP16: green, blue, red,
// alpha), for which it has fast paths to and from the 10- and 12-bit YUV of
// ProRes; packed RGBA64 takes about five times as long.
struct Planes16 {
  std::vector<uint16_t> data;  // four planes of `pixels` values, one after the other
  size_t pixels = 0;
  void Resize(int width, int height) {
    pixels = static_cast<size_t>(width) * height;
    data.resize(pixels * 4);
  }
  uint16_t* Plane(int i) { return data.data() + pixels * i; }  // 0 G, 1 B, 2 R, 3 A
};

// Straight planes -> packed RGBA, premultiplied when `premultiply`.
void PlanesToPacked(Planes16& planes, bool premultiply, uint16_t* rgba);
// Packed premultiplied RGBA -> planes with straight colour (keepAlpha), or
// flattened over the opaque `background` (0..255 per channel).
void PackedToPlanes(const uint16_t* rgba, bool keepAlpha, const uint8_t background[3],
                    Planes16& planes);
// The same for 8 bits, packed to packed, in place.
void Straighten(lumenrender::Image& image, bool keepAlpha, const uint8_t background[3]);

}  // namespace lumenmedia::detail
