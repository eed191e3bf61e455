/*
 * Encodes premultiplied RGBA frames into a clip through libavformat and libavcodec, or into one
 * PNG file per encoded packet. Open sets up the encoder, the swscale context and, for clips, the
 * muxer and its header. Each Write makes the colour straight or flattens it, converts it to the
 * encoder's pixel format, stamps a strictly increasing pts and writes out what the encoder has
 * ready. All output goes to hidden temporary names beside the real ones and is renamed only by
 * Finish; Discard, or destruction before Finish, deletes it, and afterwards Write and Finish only
 * report that the writer is closed.
 */
#include "media/VideoWriter.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "InputSequence.h"
#include "media/FfmpegUtil.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;

namespace lumenmedia {

using namespace detail;

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A hidden name beside the real one, unique to this process: the rename at
// the end stays within one folder (and so one file system).
std::string TemporaryName(const std::string& path) {
  const fs::path p(path);
  // For example, out/clip.mov in process 4242 gives out/.clip.mov.partial-4242.
  const std::string name = "." + p.filename().string() + ".partial-" + std::to_string(::getpid());
  return (p.parent_path() / name).string();
}

struct EncoderOption {
  const char* key;
  const char* value;
};

// Settings per encoder. VP9's "good" deadline took about half the plugin's
// own time a frame at 1280x720 (two encoders: picture and alpha); the
// realtime one at the same quality level is four times faster for a file
// about 10 % larger.
std::vector<EncoderOption> EncoderOptions(const std::string& encoder) {
  if (encoder == "prores_ks")
    return {{"profile", "4444"}, {"vendor", "apl0"}, {"alpha_bits", "16"}};
  // Setting crf with b at 0 asks libvpx for constant quality with no bitrate target.
  if (encoder == "libvpx-vp9")
    return {{"crf", "20"},     {"b", "0"},      {"deadline", "realtime"},
            {"cpu-used", "8"}, {"row-mt", "1"}, {"tile-columns", "2"}};
  if (encoder == "libx264") return {{"preset", "medium"}, {"crf", "18"}};
  // png and ffv1 run on their encoder defaults.
  return {};
}

}  // namespace

// Owned by one writer: mux is a raw pointer freed in the destructor, while the codec, conversion
// context, frame and packet are held by smart pointers.
struct VideoWriter::State {
  std::string path;
  OutputFormat format;
  WriterSettings settings;
  AVFormatContext* mux = nullptr;
  AVStream* stream = nullptr;
  CodecPtr codec;
  SwsPtr sws;
  FramePtr picture{av_frame_alloc()};  // the encoder's input
  PacketPtr packet{av_packet_alloc()};
  std::string tempPath;                                      // a clip's temporary file
  std::vector<std::pair<std::string, std::string>> written;  // a sequence's files: temporary, real
  bool finished = false;
  bool discarded = false;
  // The previous frame's pts in the encoder's time base, which lets Write keep pts strictly
  // increasing.
  int64_t lastPts = 0;
  bool havePts = false;
  lumenrender::Image work8;
  Planes16 planes;
  std::vector<uint16_t> work16;  // an 8-bit frame widened for a deep encoder
  WriterStats stats;

  // Also on a failed Open: a temporary file may exist already.
  ~State() {
    // Also runs after a successful Finish; there Discard does nothing and the output stays.
    Discard();
    if (mux) avformat_free_context(mux);
  }

  void Discard() {
    if (finished || discarded) return;
    discarded = true;
    std::error_code ec;
    // Closes the muxer's file before it is removed, and removes every sequence file written so
    // far; errors are ignored, and a second call does nothing.
    if (mux && mux->pb) avio_closep(&mux->pb);
    if (!tempPath.empty()) fs::remove(tempPath, ec);
    for (const auto& file : written) fs::remove(file.first, ec);
  }

  bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = path + ": " + reason;
    return false;
  }

  bool WriteSequenceFile(const AVPacket* pkt, std::string* error) {
    std::string real;
    // The n-th packet goes to the pattern's number n, counting from 0: with frame_%04d.png the
    // third packet becomes frame_0002.png, written first as .frame_0002.png.partial-<pid>.
    lumenrender::FormatPattern(path, static_cast<int>(written.size()), &real);
    const std::string temp = TemporaryName(real);
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return Fail(error, "cannot write " + temp + ": " + std::strerror(errno));
    // Recorded before writing, so that Discard removes a half-written file as well.
    written.emplace_back(temp, real);
    const bool ok = std::fwrite(pkt->data, 1, static_cast<size_t>(pkt->size), file) ==
                    static_cast<size_t>(pkt->size);
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || !ok)
      return Fail(error, "cannot write " + temp + ": " + std::strerror(savedErrno));
    return true;
  }

  // Takes every packet the encoder has ready and writes it out.
  bool Drain(std::string* error) {
    for (;;) {
      int r = avcodec_receive_packet(codec.get(), packet.get());
      // EAGAIN means the encoder wants more frames; EOF means it is fully drained after Finish's
      // flush.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0)
        return Fail(error,
                    std::string("the ") + format.encoder + " encoder failed: " + ErrorText(r));
      if (format.sequence) {
        const bool ok = WriteSequenceFile(packet.get(), error);
        av_packet_unref(packet.get());
        if (!ok) return false;
        continue;
      }
      // Packets come in the encoder's time base and are rescaled to the stream's, which the muxer
      // may have changed while writing the header.
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(mux, packet.get());
      av_packet_unref(packet.get());
      if (r < 0) return Fail(error, "cannot write: " + ErrorText(r));
    }
  }
};

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoWriter::~VideoWriter() = default;

const OutputFormat& VideoWriter::Format() const { return state_->format; }
const WriterStats& VideoWriter::Stats() const { return state_->stats; }

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& path,
                                               const WriterSettings& settings, std::string* error) {
  auto state = std::make_unique<State>();
  State& s = *state;
  s.path = path;
  s.settings = settings;
  auto fail = [&](const std::string& reason) -> std::unique_ptr<VideoWriter> {
    s.Fail(error, reason);
    return nullptr;
  };
  if (!ChooseOutputFormat(path, settings.codec, &s.format, error)) return nullptr;
  if (!s.picture || !s.packet) return fail("out of memory");
  if (settings.width < 1 || settings.height < 1) return fail("no picture size to write");
  if (!settings.frameRate.Valid()) return fail("no frame rate to write");
  std::error_code ec;
  // A sequence path is a pattern and is not checked as a folder; missing parent folders are
  // created in either case.
  if (!s.format.sequence && fs::is_directory(path, ec)) return fail("is a folder");
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return fail("cannot create the folder " + folder.string() + ": " + ec.message());
  }

  const AVCodec* encoder = avcodec_find_encoder_by_name(s.format.encoder);
  if (!encoder) return fail(std::string("this FFmpeg has no ") + s.format.encoder + " encoder");
  const AVPixelFormat pixelFormat = av_get_pix_fmt(s.format.pixelFormat);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixelFormat);
  const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
  if (yuv && desc->log2_chroma_w > 0 && s.format.codec == "h264" &&
      (settings.width % 2 || settings.height % 2))
    return fail("H.264 needs an even width and height, not " + std::to_string(settings.width) +
                "x" + std::to_string(settings.height));

  const AVRational rate{settings.frameRate.num, settings.frameRate.den};
  // Without a time base of its own, one tick is one frame: 30000/1001 fps gives 1001/30000 s.
  const AVRational timeBase = settings.timeBase.Valid()
                                  ? AVRational{settings.timeBase.num, settings.timeBase.den}
                                  : av_inv_q(rate);
  // Clips only: the muxer writes to the temporary path. A sequence has no muxer or stream, and
  // Drain writes its packets to files.
  if (!s.format.sequence) {
    s.tempPath = TemporaryName(path);
    int r = avformat_alloc_output_context2(&s.mux, nullptr, s.format.muxer, s.tempPath.c_str());
    if (r < 0 || !s.mux)
      return fail(std::string("cannot set up the ") + s.format.muxer + " muxer: " + ErrorText(r));
    s.stream = avformat_new_stream(s.mux, nullptr);
    if (!s.stream) return fail("out of memory");
  }

  s.codec.reset(avcodec_alloc_context3(encoder));
  if (!s.codec) return fail("out of memory");
  AVCodecContext* c = s.codec.get();
  c->width = settings.width;
  c->height = settings.height;
  c->pix_fmt = pixelFormat;
  c->time_base = timeBase;
  c->framerate = rate;
  c->thread_count = 0;
  if (yuv) {
    // The colour matrix the conversion below uses, stated in the file so
    // that players invert the same one.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  }
  // Muxers that want codec headers in the container rather than in the stream need the encoder
  // told before it opens.
  if (s.mux && (s.mux->oformat->flags & AVFMT_GLOBALHEADER))
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const EncoderOption& o : EncoderOptions(s.format.encoder))
    av_dict_set(&options, o.key, o.value, 0);
  int r = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (r < 0)
    return fail(std::string("cannot open the ") + s.format.encoder + " encoder: " + ErrorText(r));

  // The encoder's input picture, allocated once in the encoder's format and reused by every Write.
  s.picture->format = pixelFormat;
  s.picture->width = settings.width;
  s.picture->height = settings.height;
  s.picture->color_range = c->color_range;
  s.picture->colorspace = c->colorspace;
  s.picture->color_primaries = c->color_primaries;
  s.picture->color_trc = c->color_trc;
  r = av_frame_get_buffer(s.picture.get(), 0);
  if (r < 0) return fail("out of memory");

  // Uses the same size in and out, so only the pixel layout changes; the source is four 16-bit
  // planes for deep formats and packed 8-bit RGBA otherwise.
  const AVPixelFormat source = s.format.deep ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_RGBA;
  s.sws.reset(sws_getContext(
      settings.width, settings.height, source, settings.width, settings.height, pixelFormat,
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  if (!s.sws) return fail(std::string("cannot convert pictures to ") + s.format.pixelFormat);
  // For YUV targets: full-range RGB in, limited-range BT.709 out, matching the tags set on the
  // encoder; brightness 0, contrast and saturation 1<<16, which is 1.0.
  if (yuv)
    sws_setColorspaceDetails(s.sws.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

  if (s.mux) {
    // The stream takes its parameters from the opened encoder, so headers made by avcodec_open2
    // reach the container.
    r = avcodec_parameters_from_context(s.stream->codecpar, c);
    if (r < 0) return fail("cannot set up the stream: " + ErrorText(r));
    s.stream->time_base = timeBase;
    s.stream->avg_frame_rate = rate;
    // From here, a successful Open leaves a temporary file on disk until Finish, Discard or
    // destruction.
    r = avio_open(&s.mux->pb, s.tempPath.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return fail("cannot write " + s.tempPath + ": " + ErrorText(r));
    r = avformat_write_header(s.mux, nullptr);
    if (r < 0) return fail("cannot write the header: " + ErrorText(r));
  }
  return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(state)));
}

bool VideoWriter::Write(const Frame& frame, std::string* error) {
  State& s = *state_;
  if (s.finished || s.discarded) return s.Fail(error, "the writer is closed");
  // Frames are never scaled; their size must equal the settings' size exactly.
  if (frame.Width() != s.settings.width || frame.Height() != s.settings.height)
    return s.Fail(error, "frame of " + std::to_string(frame.Width()) + "x" +
                             std::to_string(frame.Height()) + " for an output of " +
                             std::to_string(s.settings.width) + "x" +
                             std::to_string(s.settings.height));
  const auto started = Clock::now();
  // Straight colour for formats with alpha (FFmpeg's convention), or the
  // picture over the background, at the depth the encoder is fed from.
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  // A deep encoder gets 16-bit planes; an 8-bit frame is widened by a factor of 257, so 255
  // becomes 65535 and 128 becomes 32896.
  if (s.format.deep) {
    s.planes.Resize(s.settings.width, s.settings.height);
    if (frame.deep) {
      PackedToPlanes(frame.image16.rgba.data(), s.format.alpha, s.settings.background, s.planes);
    } else {
      s.work16.resize(frame.image8.rgba.size());
      for (size_t i = 0; i < frame.image8.rgba.size(); ++i)
        s.work16[i] = static_cast<uint16_t>(frame.image8.rgba[i] * 257);
      PackedToPlanes(s.work16.data(), s.format.alpha, s.settings.background, s.planes);
    }
    for (int i = 0; i < 4; ++i) {
      planes[i] = reinterpret_cast<const uint8_t*>(s.planes.Plane(i));
      strides[i] = s.settings.width * 2;
    }
  } else {
    // An 8-bit encoder gets packed RGBA in work8: a deep frame is narrowed into it and an 8-bit
    // frame is copied there, so Straighten works on that copy and not on the caller's const frame.
    if (frame.deep)
      To8Bit(frame.image16, &s.work8);
    else
      s.work8 = frame.image8;
    Straighten(s.work8, s.format.alpha, s.settings.background);
    planes[0] = s.work8.rgba.data();
    strides[0] = s.settings.width * 4;
  }
  // The encoder may still hold a reference to the last picture's buffers; in that case
  // av_frame_make_writable gives the picture buffers of its own, so the previous frame is not
  // overwritten.
  int r = av_frame_make_writable(s.picture.get());
  if (r < 0) return s.Fail(error, "out of memory");
  sws_scale(s.sws.get(), planes, strides, 0, s.settings.height, s.picture->data,
            s.picture->linesize);
  s.stats.convertSeconds += Since(started);

  const auto encodeStarted = Clock::now();
  // Converts the time to ticks, rounded: with a 1/30 time base, 0.5 s gives 15, and a next frame
  // at 0.51 s also rounds to 15 and is moved to 16.
  int64_t pts = std::llround(frame.time / av_q2d(s.codec->time_base));
  if (s.havePts && pts <= s.lastPts) pts = s.lastPts + 1;  // times closer than one tick
  s.picture->pts = pts;
  s.lastPts = pts;
  s.havePts = true;
  r = avcodec_send_frame(s.codec.get(), s.picture.get());
  // Drain writes only what the encoder has ready, which may lag behind the frames sent.
  bool ok = r >= 0 ? s.Drain(error)
                   : s.Fail(error, std::string("the ") + s.format.encoder +
                                       " encoder failed: " + ErrorText(r));
  s.stats.encodeSeconds += Since(encodeStarted);
  if (ok) ++s.stats.frames;
  return ok;
}

bool VideoWriter::Finish(std::string* error) {
  State& s = *state_;
  if (s.finished || s.discarded) return s.Fail(error, "the writer is closed");
  const auto started = Clock::now();
  int r = avcodec_send_frame(s.codec.get(), nullptr);
  if (r < 0 && r != AVERROR_EOF)
    return s.Fail(error,
                  std::string("the ") + s.format.encoder + " encoder failed: " + ErrorText(r));
  if (!s.Drain(error)) return false;
  std::error_code ec;
  if (s.mux) {
    // Writes the trailer, closes the file, then renames it; a failure on the way leaves tempPath
    // set and finished false, so the destructor's Discard removes the temporary file.
    r = av_write_trailer(s.mux);
    if (r < 0) return s.Fail(error, "cannot finish the file: " + ErrorText(r));
    r = avio_closep(&s.mux->pb);
    if (r < 0) return s.Fail(error, "cannot finish the file: " + ErrorText(r));
    fs::rename(s.tempPath, s.path, ec);
    if (ec) return s.Fail(error, "cannot rename " + s.tempPath + ": " + ec.message());
    s.tempPath.clear();
    s.stats.bytes = fs::file_size(s.path, ec);
  } else {
    // Renames the files in order; if one fails, those already renamed keep their real names, and
    // Discard can only remove the ones still under temporary names.
    for (const auto& [temp, real] : s.written) {
      fs::rename(temp, real, ec);
      if (ec) return s.Fail(error, "cannot rename " + temp + ": " + ec.message());
      s.stats.bytes += fs::file_size(real, ec);
    }
  }
  s.stats.encodeSeconds += Since(started);
  // From here on, Discard and the destructor leave the output in place.
  s.finished = true;
  return true;
}

// Deletes whatever Open and Write have put on disk, unless Finish has succeeded.
void VideoWriter::Discard() { state_->Discard(); }

}  // namespace lumenmedia
