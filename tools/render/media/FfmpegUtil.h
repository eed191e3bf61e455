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

#include <memory>
#include <string>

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

}  // namespace lumenmedia::detail
