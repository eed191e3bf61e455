/*
 * Records the plugin's output to a video file. Start opens a VideoWriter with the size and the
 * frame rate, and Add reads each frame as 8-bit RGBA, flips it, stamps a time and writes it.
 * Finish closes the file.
 */
#include "Recorder.h"

#include <algorithm>
#include <cmath>

namespace lumenplay {

lumenmedia::Rational RateOf(double fps) {
  const double rounded = std::round(fps);
  // A whole rate is given over 1: 30.0 gives 30/1.
  if (std::fabs(fps - rounded) < 1e-9) return {static_cast<int>(rounded), 1};
  // Any other rate is given in thousandths: 29.97 gives 29970/1000.
  return {static_cast<int>(std::lround(fps * 1000)), 1000};
}

std::unique_ptr<Recorder> Recorder::Start(const std::string& path, int width, int height,
                                          double fps, bool fixedStep, std::string* error) {
  std::unique_ptr<Recorder> r(new Recorder());
  lumenmedia::WriterSettings settings;
  settings.width = width;
  settings.height = height;
  settings.frameRate = RateOf(fps);
  // Live frames come when they are ready, not on a grid.
  if (!fixedStep) settings.timeBase = {1, 1000};
  r->writer_ = lumenmedia::VideoWriter::Open(path, settings, error);
  if (!r->writer_) return nullptr;
  r->path_ = path;
  r->width_ = width;
  r->height_ = height;
  r->fixedStep_ = fixedStep;
  r->fps_ = fps;
  return r;
}

bool Recorder::Add(const ffglhost::HostFramebuffer& output, double seconds, std::string* error) {
  // A frame of another size is refused, because the file was opened for width_ x height_.
  if (output.Width() != width_ || output.Height() != height_) {
    *error = "the picture is " + std::to_string(output.Width()) + "x" +
             std::to_string(output.Height()) + ", the recording " + std::to_string(width_) + "x" +
             std::to_string(height_);
    return false;
  }
  frame_.deep = false;
  frame_.image8.width = width_;
  frame_.image8.height = height_;
  frame_.image8.rgba = output.ReadRgba8();
  // The framebuffer's rows are bottom-up, so they are flipped before writing.
  lumenrender::FlipRows(frame_.image8);
  if (fixedStep_) {
    // With a fixed step the time comes from the frame count alone, and seconds is ignored: frame
    // 45 at 30 fps is 1.5 s.
    frame_.time = static_cast<double>(frames_) / fps_;
  } else {
    // Times must increase by at least one stamp.
    frame_.time = lastTime_ < 0 ? 0.0 : std::max(seconds, lastTime_ + 0.001);
  }
  if (!writer_->Write(frame_, error)) return false;
  // lastTime_ and frames_ advance only after a successful write.
  lastTime_ = frame_.time;
  ++frames_;
  return true;
}

bool Recorder::Finish(std::string* error) { return writer_->Finish(error); }

}  // namespace lumenplay
