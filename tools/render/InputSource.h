// The render's input as a stream of premultiplied frames with their times:
// the built-in performer, PNG files, or a clip through the media library,
// repeated when asked.
#pragma once

#include <memory>
#include <string>

#include "Options.h"
#include "media/Frame.h"

namespace lumenrender {

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The next frame and its time in seconds (from 0; increasing across
  // repeats). False at the end, or on a failure with a one-line reason
  // naming the file in *error.
  virtual bool Next(lumenmedia::Frame* frame, std::string* error) = 0;

  // How long a frame is shown when no next frame says: the source ends at
  // its last frame's time plus this.
  virtual double FrameDuration() const = 0;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAlpha() const { return hasAlpha_; }
  // The rate of a clip's own time stamps ({0,1} when it does not say), or
  // the rate frames are made at.
  lumenmedia::Rational FrameRate() const { return rate_; }
  // Time base of a clip's time stamps; invalid for made-up times.
  lumenmedia::Rational TimeBase() const { return timeBase_; }
  bool IsClip() const { return isClip_; }
  // Seconds of one pass through the input; < 0 when unknown or endless.
  double PassLength() const { return passLength_; }
  // Files of a PNG input (1 for a single file); 0 for other inputs.
  int PngFiles() const { return pngFiles_; }
  // For the summary, e.g. "dancer.mov (prores, yuva444p10le, 1280x720)".
  const std::string& Description() const { return description_; }

  // Seconds spent reading the input: demuxing and decoding (or drawing the
  // performer, reading PNGs), and converting and premultiplying.
  double DecodeSeconds() const { return decodeSeconds_; }
  double ConvertSeconds() const { return convertSeconds_; }

 protected:
  int width_ = 0, height_ = 0;
  bool hasAlpha_ = true;
  lumenmedia::Rational rate_;
  lumenmedia::Rational timeBase_;
  bool isClip_ = false;
  double passLength_ = -1;
  int pngFiles_ = 0;
  std::string description_;
  double decodeSeconds_ = 0;
  double convertSeconds_ = 0;
};

// The input the options name: --input (a clip, a PNG file, pattern or
// folder) or the performer at --size and --fps. `passes` is how many times
// the input plays (0: endlessly). Null with a one-line reason naming the
// input on failure.
std::unique_ptr<FrameSource> OpenSource(const Options& options, int passes, std::string* error);

// True when --input names PNGs (a folder, a %d pattern or a .png file)
// rather than a clip.
bool IsPngInput(const std::string& input);

}  // namespace lumenrender
