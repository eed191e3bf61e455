/*
 * Decodes a clip or a device input frame by frame into premultiplied RGBA at 8 or 16 bits a
 * channel, timed from the first frame. Open checks the path, has State open the container and
 * decoder, then decodes one frame to learn the real size and pixel format and keeps it pending for
 * the first Read. Read goes through Decode, TimeOf and Convert, and Convert's swscale context is
 * cached until the source picture changes. Rewind reopens the source and leaves the info found by
 * Open as it was.
 */
#include "media/VideoReader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "media/FfmpegUtil.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/pixdesc.h>
}

#include <mutex>

namespace lumenmedia {

using namespace detail;

namespace {

// Largest picture accepted: keeps a corrupt header from asking for gigabytes.
constexpr int kMaxSide = 16384;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct FormatClose {
  // avformat_close_input needs the address of the pointer, so the deleter hands it the address of
  // its own copy.
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;

// VP8 and VP9 keep alpha in a second stream beside the picture, which only
// libvpx's decoders read; FFmpeg's own decoders drop it.
const AVCodec* ChooseDecoder(const AVStream* stream) {
  // The container tags a VP8 or VP9 stream that carries alpha with alpha_mode 1; without that tag,
  // or when this FFmpeg lacks the libvpx decoder, the codec's default decoder is used.
  const AVDictionaryEntry* alphaMode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
  if (alphaMode && std::atoi(alphaMode->value) == 1) {
    const char* name = stream->codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                       : stream->codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                       : nullptr;
    if (name) {
      if (const AVCodec* codec = avcodec_find_decoder_by_name(name)) return codec;
    }
  }
  return avcodec_find_decoder(stream->codecpar->codec_id);
}

bool HasAlpha(const AVPixFmtDescriptor* desc) {
  return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

int MaxDepth(const AVPixFmtDescriptor* desc) {
  // Gives the deepest component in bits, 0 for an unknown format: yuva444p10le gives 10, rgba
  // gives 8.
  int depth = 0;
  for (int i = 0; desc && i < desc->nb_components; ++i)
    depth = std::max(depth, desc->comp[i].depth);
  return depth;
}

Rational ToRational(AVRational r) { return {r.num, r.den}; }

}  // namespace

// Holds the demuxer and decoder with the packet and frame they fill, the decoding and timing
// flags, and the cached conversion context.
struct VideoReader::State {
  std::string path;
  ReaderOptions options;
  FormatPtr format;
  CodecPtr codec;
  int streamIndex = -1;
  PacketPtr packet{av_packet_alloc()};
  FramePtr decoded{av_frame_alloc()};
  bool flushing = false;  // the demuxer is done; the decoder is being drained
  bool pending = false;   // `decoded` holds a frame not yet handed out
  // The stamp of the first frame that had one, which TimeOf counts from; OpenStreams does not
  // reset it, so after Rewind times still count from it.
  int64_t firstPts = AV_NOPTS_VALUE;
  bool haveLast = false;
  double lastTime = 0;
  int64_t decodedFrames = 0;

  SwsPtr sws;
  Planes16 planes;  // deep pictures on their way out of swscale
  // The source the conversion context was made for.
  int swsWidth = 0, swsHeight = 0, swsFormat = -1, swsSpace = -1, swsRange = -1;

  // Opens container and decoder; fills what the container says into *info.
  // False with the reason (without the path) in *reason.
  bool OpenStreams(ClipInfo* info, std::string* reason) {
    // Clears the per-run flags, because Rewind opens the same source again through here.
    flushing = false;
    pending = false;
    haveLast = false;
    decodedFrames = 0;
    AVFormatContext* raw = nullptr;
    const AVInputFormat* device = nullptr;
    if (!options.deviceInput.empty()) {
      static std::once_flag registered;
      std::call_once(registered, [] { avdevice_register_all(); });
      device = av_find_input_format(options.deviceInput.c_str());
      if (!device) {
        *reason = "FFmpeg has no device input '" + options.deviceInput + "'";
        return false;
      }
    }
    int r = avformat_open_input(&raw, path.c_str(), device, nullptr);
    if (r < 0) {
      // A container that ends before its first frame fails to open with "End of file".
      *reason = r == AVERROR_INVALIDDATA ? "not a video FFmpeg can read (" + ErrorText(r) + ")"
                : r == AVERROR_EOF       ? "the clip has no frames"
                                         : "cannot open: " + ErrorText(r);
      return false;
    }
    format.reset(raw);
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) {
      *reason = r == AVERROR_EOF ? "the clip has no frames"
                                 : "not a video FFmpeg can read (" + ErrorText(r) + ")";
      return false;
    }
    streamIndex = -1;
    // Takes the first video stream that is not attached cover art; every other stream, further
    // video streams included, is set to be discarded so the demuxer skips its packets.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
      const AVStream* st = raw->streams[i];
      // Cover art of an audio file is no clip.
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && streamIndex < 0)
        streamIndex = static_cast<int>(i);
      else
        raw->streams[i]->discard = AVDISCARD_ALL;
    }
    if (streamIndex < 0) {
      *reason = "not a video: it has no video stream";
      return false;
    }
    AVStream* stream = raw->streams[streamIndex];
    const AVCodec* decoder = ChooseDecoder(stream);
    if (!decoder) {
      *reason = std::string("no decoder for its codec '") +
                avcodec_get_name(stream->codecpar->codec_id) + "'";
      return false;
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec) {
      *reason = "out of memory";
      return false;
    }
    r = avcodec_parameters_to_context(codec.get(), stream->codecpar);
    if (r >= 0) {
      codec->thread_count = 0;  // as many as the machine has
      codec->pkt_timebase = stream->time_base;
      r = avcodec_open2(codec.get(), decoder, nullptr);
    }
    if (r < 0) {
      *reason = std::string("cannot open the ") + decoder->name + " decoder: " + ErrorText(r);
      return false;
    }

    info->container = raw->iformat->name;
    info->codec = decoder->name;
    info->timeBase = ToRational(stream->time_base);
    // The average rate is preferred and r_frame_rate stands in for it. Without a valid rate a
    // frame is guessed at 1/25 s; 30000/1001 gives about 0.0334 s.
    info->frameRate =
        ToRational(stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate);
    if (!info->frameRate.Valid()) info->frameRate = {0, 1};
    info->frameDuration = info->frameRate.Valid() ? 1.0 / info->frameRate.Value() : 1.0 / 25;
    // The stream's duration is in its own time base, the container's in AV_TIME_BASE units
    // (microseconds).
    if (stream->duration != AV_NOPTS_VALUE)
      info->duration = stream->duration * av_q2d(stream->time_base);
    else if (raw->duration != AV_NOPTS_VALUE)
      info->duration = static_cast<double>(raw->duration) / AV_TIME_BASE;
    // Without a frame count from the container, it is estimated from the duration and rounded: 10
    // s at 25 fps gives 250.
    if (stream->nb_frames > 0)
      info->frameCount = stream->nb_frames;
    else if (info->duration > 0)
      info->frameCount = static_cast<int64_t>(info->duration / info->frameDuration + 0.5);
    return true;
  }

  // 1: a frame in `decoded`; 0: the end of the clip; -1: failure (*reason set).
  int Decode(std::string* reason) {
    // Asks the decoder for a frame before feeding it, so frames it already holds come out first; a
    // packet is read only on EAGAIN.
    for (;;) {
      int r = avcodec_receive_frame(codec.get(), decoded.get());
      if (r == 0) {
        ++decodedFrames;
        return 1;
      }
      if (r == AVERROR_EOF) return 0;
      if (r != AVERROR(EAGAIN)) {
        *reason = "cannot decode frame " + std::to_string(decodedFrames + 1) + ": " + ErrorText(r);
        return -1;
      }
      if (flushing) return 0;
      r = av_read_frame(format.get(), packet.get());
      // At the end of the container a null packet puts the decoder into draining mode, and the
      // loop then collects what it still holds.
      if (r == AVERROR_EOF) {
        flushing = true;
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (r < 0) {
        *reason = "cannot read after frame " + std::to_string(decodedFrames) + ": " + ErrorText(r);
        return -1;
      }
      if (packet->stream_index == streamIndex) r = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      if (r < 0 && r != AVERROR(EAGAIN)) {
        *reason = "cannot decode frame " + std::to_string(decodedFrames + 1) + ": " + ErrorText(r);
        return -1;
      }
    }
  }

  // Seconds from the first frame for the decoded frame; always increasing.
  double TimeOf(const AVFrame* f, const ClipInfo& info) {
    // Each frame defaults to the previous time plus the nominal step; after the first frame, a
    // frame's own stamp wins only when it is later. With 0.04 s frames, a first frame without a
    // stamp gets 0, and the next one, whose stamp becomes firstPts, gets 0.04 rather than 0.
    const int64_t pts = f->best_effort_timestamp;
    double t = haveLast ? lastTime + info.frameDuration : 0.0;
    if (pts != AV_NOPTS_VALUE) {
      if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
      const double fromPts = (pts - firstPts) * info.timeBase.Value();
      // Damaged or missing time stamps fall back to the nominal rate.
      if (!haveLast || fromPts > lastTime) t = fromPts;
    }
    haveLast = true;
    lastTime = t;
    return t;
  }

  bool Convert(const AVFrame* f, const ClipInfo& info, Frame* out, std::string* reason) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // Counts as YUV when there is no RGB flag and there are at least three components, which
    // leaves out grey; only such sources get colour matrix details below.
    const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
    const int space = SwsColourspace(f->colorspace, f->height);
    // The deprecated yuvj formats are full range whatever the frame says.
    const bool fullRange = f->color_range == AVCOL_RANGE_JPEG ||
                           (desc && std::string(desc->name).rfind("yuvj", 0) == 0);
    // Rebuilds the cached context when the source size, pixel format, matrix or range changes
    // mid-clip; the output size stays the one Open found, so a frame of another size is scaled to
    // it.
    if (!sws || swsWidth != f->width || swsHeight != f->height || swsFormat != f->format ||
        swsSpace != space || swsRange != static_cast<int>(fullRange)) {
      // Deep frames come out as four 16-bit planes (G, B, R, A), all others as packed 8-bit RGBA.
      const AVPixelFormat target = info.deep ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_RGBA;
      sws.reset(sws_getContext(
          f->width, f->height, static_cast<AVPixelFormat>(f->format), info.width, info.height,
          target, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
          nullptr, nullptr));
      if (!sws) {
        *reason =
            std::string("cannot convert pictures of pixel format ") + (desc ? desc->name : "?");
        return false;
      }
      if (yuv) {
        const int* coefficients = sws_getCoefficients(space);
        // Uses the source matrix and range as found, with full-range RGB out; contrast and
        // saturation of 1<<16 are 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      }
      swsWidth = f->width;
      swsHeight = f->height;
      swsFormat = f->format;
      swsSpace = space;
      swsRange = fullRange;
    }
    out->deep = info.deep;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    // Plane rows are width * 2 bytes, 3840 for 1920 pixels; the 8-bit picture is packed and is
    // reallocated only when its size changes.
    if (info.deep) {
      out->image16.Resize(info.width, info.height);
      this->planes.Resize(info.width, info.height);
      for (int i = 0; i < 4; ++i) {
        planes[i] = reinterpret_cast<uint8_t*>(this->planes.Plane(i));
        strides[i] = info.width * 2;
      }
    } else {
      if (out->image8.width != info.width || out->image8.height != info.height)
        out->image8 = lumenrender::Image(info.width, info.height);
      planes[0] = out->image8.rgba.data();
      strides[0] = info.width * 4;
    }
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, planes, strides);
    // The deep path leaves packing to PlanesToPacked with the alpha flag; the 8-bit path
    // premultiplies only when the source has alpha, since swscale gives opaque alpha otherwise.
    if (info.deep)
      PlanesToPacked(this->planes, info.hasAlpha, out->image16.rgba.data());
    else if (info.hasAlpha)
      lumenrender::Premultiply(out->image8);
    return true;
  }
};

VideoReader::VideoReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::Open(const std::string& path, std::string* error,
                                               const ReaderOptions& options) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<VideoReader> {
    if (error) *error = path + ": " + reason;
    return nullptr;
  };
  // Uses error codes, not exceptions, so a missing path, a folder or an empty file is named
  // plainly; device nodes are not regular files and skip the size test.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return fail("no such file");
  if (std::filesystem::is_directory(status)) return fail("is a folder, not a video");
  if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) == 0)
    return fail("is empty");

  auto state = std::make_unique<State>();
  state->path = path;
  state->options = options;
  if (!state->packet || !state->decoded) return fail("out of memory");

  std::unique_ptr<VideoReader> reader(new VideoReader(std::move(state)));
  State& s = *reader->state_;
  ClipInfo& info = reader->info_;
  info.path = path;
  std::string reason;
  if (!s.OpenStreams(&info, &reason)) return fail(reason);

  // The first frame tells the picture's real format and size.
  const auto started = Clock::now();
  const int got = s.Decode(&reason);
  reader->stats_.decodeSeconds += Since(started);
  if (got < 0) return fail(reason);
  if (got == 0) return fail("the clip has no frames");
  const AVFrame* f = s.decoded.get();
  if (f->width < 1 || f->height < 1 || f->width > kMaxSide || f->height > kMaxSide)
    return fail("unsupported picture size " + std::to_string(f->width) + "x" +
                std::to_string(f->height));
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  info.width = f->width;
  info.height = f->height;
  info.pixelFormat = desc ? desc->name : "unknown";
  info.hasAlpha = HasAlpha(desc);
  // Frames are deep only when asked for and when some component has more than 8 bits: a 10-bit
  // ProRes source gives 16-bit frames, an 8-bit source never does.
  info.deep = options.keepDeep && MaxDepth(desc) > 8;
  // The first frame stays in `decoded`, so the first Read hands it out without decoding again.
  s.pending = true;
  return reader;
}

bool VideoReader::Read(Frame* frame, std::string* error) {
  State& s = *state_;
  std::string reason;
  if (!s.pending) {
    const auto started = Clock::now();
    const int got = s.Decode(&reason);
    stats_.decodeSeconds += Since(started);
    // At the end of the clip (0), *error is cleared to an empty string, which is how callers tell
    // the end from a failure.
    if (got <= 0) {
      if (error) *error = got < 0 ? info_.path + ": " + reason : std::string();
      return false;
    }
  }
  s.pending = false;
  const auto started = Clock::now();
  // TimeOf runs before conversion, so a frame that fails to convert still advances the times; the
  // frame is unreferenced either way.
  frame->time = s.TimeOf(s.decoded.get(), info_);
  const bool converted = s.Convert(s.decoded.get(), info_, frame, &reason);
  av_frame_unref(s.decoded.get());
  stats_.convertSeconds += Since(started);
  if (!converted) {
    if (error) *error = info_.path + ": " + reason;
    return false;
  }
  ++stats_.frames;
  return true;
}

bool VideoReader::Rewind(std::string* error) {
  // Opening the file anew works for every container, also those that cannot
  // seek; it costs a few milliseconds once a loop.
  State& s = *state_;
  s.codec.reset();
  s.format.reset();
  // OpenStreams fills a copy, so info_ keeps what Open found, including the size and depth taken
  // from the first frame; the stats go on counting.
  ClipInfo reopened = info_;
  std::string reason;
  if (!s.OpenStreams(&reopened, &reason)) {
    if (error) *error = info_.path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace lumenmedia
