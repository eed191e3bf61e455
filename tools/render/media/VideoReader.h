// VideoReader: a clip decoded through FFmpeg's libraries (libavformat,
// libavcodec, libswscale), frame by frame, as premultiplied RGBA with the
// clip's own time stamps.
//
//   std::string error;
//   auto clip = lumenmedia::VideoReader::Open("dancer.mov", &error);
//   if (!clip) { puts(error.c_str()); return; }     // "dancer.mov: no such file"
//   lumenmedia::Frame frame;
//   while (clip->Read(&frame, &error)) { ... frame.time, frame.image8 ... }
//   if (!error.empty()) ...                           // a decoding failure
//
// The alpha channel is kept where the codec has one (ProRes 4444, VP9 with
// alpha in WebM, PNG and QuickTime Animation in MOV, FFV1, ...); a clip
// without one comes out opaque. Colour is premultiplied after conversion,
// since FFmpeg's pictures carry straight alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/Frame.h"

namespace lumenmedia {

struct ReaderOptions {
  // Sources of more than 8 bits a channel (ProRes, 10-bit FFV1, ...) come as
  // 16-bit frames (Frame::deep); false gives 8-bit frames always.
  bool keepDeep = true;
  // An FFmpeg device input that opens `path` instead of probing a file, e.g.
  // "video4linux2" for a camera at /dev/video0 (libavdevice). Empty: a file.
  std::string deviceInput;
};

struct ClipInfo {
  std::string path;
  std::string container;    // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  std::string codec;        // the decoder's name, e.g. "prores", "libvpx-vp9"
  std::string pixelFormat;  // as decoded, e.g. "yuva444p10le"
  int width = 0;
  int height = 0;
  bool hasAlpha = false;     // the decoded pixel format has an alpha channel
  bool deep = false;         // frames come with 16 bits a channel
  Rational frameRate;        // nominal (average) rate; {0,1} when the clip does not say
  Rational timeBase;         // of the stream's time stamps
  double frameDuration = 0;  // nominal seconds a frame: 1 / frameRate, or a guess
  double duration = -1;      // seconds as the container says, < 0 when unknown
  int64_t frameCount = -1;   // as the container says or estimated, < 0 when unknown
};

struct ReaderStats {
  double decodeSeconds = 0;   // demuxing and decoding
  double convertSeconds = 0;  // pixel format conversion and premultiplying
  int64_t frames = 0;         // frames handed out
};

class VideoReader {
 public:
  // Opens the file and decodes its first frame, so that every failure to
  // read it shows here: the error names the file and the reason in one line
  // (no such file, not a video, no decoder for its codec, no frames, ...).
  static std::unique_ptr<VideoReader> Open(const std::string& path, std::string* error,
                                           const ReaderOptions& options = {});
  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  const ClipInfo& Info() const { return info_; }
  const ReaderStats& Stats() const { return stats_; }

  // The next frame in presentation order, its time in seconds from the first
  // frame (times always increase). At the end of the clip: false with *error
  // empty; on a decoding failure: false with the reason in *error. The
  // frame's buffers are reused from call to call.
  bool Read(Frame* frame, std::string* error);

  // Back to the first frame (for looping). False with a reason on failure.
  bool Rewind(std::string* error);

 private:
  struct State;
  explicit VideoReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  ClipInfo info_;
  ReaderStats stats_;
};

}  // namespace lumenmedia
