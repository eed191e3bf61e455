// The record button: what the plugin draws, frame by frame, into a clip
// through the render tool's media library (the format by the file's
// extension; .mov is a ProRes 4444 master with alpha).
#pragma once

#include <memory>
#include <string>

#include "host/GLResources.h"
#include "media/Media.h"

namespace lumenplay {

class Recorder {
 public:
  // Opens `path` for pictures of width x height. With a fixed step the file
  // runs at `fps`; live, frames keep the wall time they were shown at
  // (millisecond stamps). Null with a one-line reason.
  static std::unique_ptr<Recorder> Start(const std::string& path, int width, int height, double fps,
                                         bool fixedStep, std::string* error);
  // Adds the plugin's output as shown `seconds` after the recording began.
  bool Add(const ffglhost::HostFramebuffer& output, double seconds, std::string* error);
  // Finishes the file; only now it appears under its name.
  bool Finish(std::string* error);

  const std::string& Path() const { return path_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int64_t Frames() const { return frames_; }

 private:
  Recorder() = default;
  std::unique_ptr<lumenmedia::VideoWriter> writer_;
  std::string path_;
  int width_ = 0, height_ = 0;
  bool fixedStep_ = false;
  double fps_ = 30;
  int64_t frames_ = 0;
  double lastTime_ = -1;
  lumenmedia::Frame frame_;
};

// The rate as a ratio the file can state (29.97 -> 29970/1000).
lumenmedia::Rational RateOf(double fps);

}  // namespace lumenplay
