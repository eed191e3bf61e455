// Where the picture the plugin receives comes from: the built-in performer,
// a clip or PNG sequence (looping), or a camera.
#pragma once

#include <memory>
#include <string>

#include "Image.h"
#include "PlayOptions.h"

namespace lumenplay {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // For the panel and messages, e.g. "built-in performer".
  virtual std::string Name() const = 0;
  // The picture's own size; 0 x 0 for a source that draws at any size.
  virtual int Width() const { return 0; }
  virtual int Height() const { return 0; }
  // The picture at host time `seconds`, premultiplied RGBA, rows top to
  // bottom; a source without a size of its own draws it at width x height.
  // *changed tells whether it differs from the last answer. Null with a
  // one-line reason when the source fails.
  virtual const lumenrender::Image* PictureAt(double seconds, int width, int height, bool* changed,
                                              std::string* error) = 0;
};

// The performer the render tool draws, at `fps` frames per second of host time.
std::unique_ptr<FrameSource> MakePerformerSource(double fps);

// A clip through the render tool's media library (FFmpeg), looping: at host
// time t it shows the frame at or before t within the clip's length. Null
// with a one-line reason naming the file when it cannot be read.
std::unique_ptr<FrameSource> MakeClipSource(const std::string& path, std::string* error);

// A camera through FFmpeg's V4L2 device input; each frame shows the newest
// picture. Null with a one-line reason naming the device.
std::unique_ptr<FrameSource> MakeCameraSource(const std::string& device, std::string* error);

// True when `input` names PNGs (a folder, a %d pattern or a .png file)
// rather than a clip.
bool IsPngInput(const std::string& input);

// PNG file, folder of PNGs or numbered pattern, as the render tool reads
// them; frame n shows from n / fps to (n + 1) / fps and the sequence loops.
// Null with a one-line reason when nothing can be read.
std::unique_ptr<FrameSource> MakePngSequenceSource(const std::string& input, bool premultiplied,
                                                   double fps, std::string* error);

}  // namespace lumenplay
