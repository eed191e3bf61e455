/*
 * Implements four picture sources behind FrameSource, plus the factories that build them. The
 * performer renders a pose per frame index at whatever size is asked. The PNG sequence reads one
 * file per frame index and loops over its file list. The clip source decodes forward through a
 * VideoReader and rewinds when looped host time falls behind it. The camera returns whatever the
 * reader delivers next. Each PictureAt returns a pointer to a member picture that a later call may
 * overwrite, and sets *changed so the caller can skip uploading an unchanged picture.
 */
#include "FrameSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

#include "HostClock.h"
#include "InputSequence.h"
#include "Performer.h"
#include "Png.h"
#include "media/Media.h"

namespace lumenplay {

using lumenrender::Image;

namespace {

class PerformerSource : public FrameSource {
 public:
  explicit PerformerSource(double fps) : fps_(fps) {}
  std::string Name() const override { return "built-in performer"; }

  const Image* PictureAt(double seconds, int width, int height, bool* changed,
                         std::string*) override {
    // Frame n of the performer is its pose at n / fps, as in a render.
    const int64_t frame = SequenceFrameAt(seconds, fps_, INT64_MAX);
    *changed = !performer_ || performer_->width() != width || performer_->height() != height ||
               frame != frame_;
    // A repeat request for the same frame at the same size returns the cached picture without
    // rendering.
    if (!*changed) return &picture_;
    // Only a new size needs a new performer; a changed frame alone reuses the existing one.
    if (!performer_ || performer_->width() != width || performer_->height() != height)
      performer_ = std::make_unique<lumenrender::Performer>(width, height, fps_);
    // The frame index is taken modulo 2^30 so it fits in an int. For example, frame 2^30 + 5
    // renders as pose 5.
    picture_ = performer_->Render(static_cast<int>(frame % (int64_t{1} << 30)));
    frame_ = frame;
    return &picture_;
  }

 private:
  double fps_;
  std::unique_ptr<lumenrender::Performer> performer_;
  Image picture_;
  // Starts at -1, which no index from SequenceFrameAt equals.
  int64_t frame_ = -1;
};

// Holds the file list and only the picture currently shown. The factory reads the first file and
// passes it in as frame 0.
class PngSequenceSource : public FrameSource {
 public:
  PngSequenceSource(std::vector<std::string> files, Image first, bool premultiplied, double fps,
                    std::string name)
      : files_(std::move(files)), premultiplied_(premultiplied), fps_(fps), name_(std::move(name)) {
    Prepare(first);
    picture_ = std::move(first);
    shown_ = 0;
  }
  std::string Name() const override { return name_; }
  int Width() const override { return picture_.width; }
  int Height() const override { return picture_.height; }

  // The requested size is ignored because the sequence has its own size. delivered_ makes the
  // first call report a change even though frame 0 is already loaded.
  const Image* PictureAt(double seconds, int, int, bool* changed, std::string* error) override {
    const int64_t frame = SequenceFrameAt(seconds, fps_, static_cast<int64_t>(files_.size()));
    *changed = frame != shown_ || !delivered_;
    delivered_ = true;
    if (frame == shown_) return &picture_;
    Image next;
    // On a read failure or a size mismatch, picture_ and shown_ stay as they were, so a later call
    // for the same frame tries the file again.
    if (!lumenrender::ReadPng(files_[static_cast<size_t>(frame)], &next, error)) return nullptr;
    // Every file must have the first file's size. For example, a 640x360 file in a 1280x720
    // sequence gives an error naming both sizes.
    if (next.width != picture_.width || next.height != picture_.height) {
      *error = files_[static_cast<size_t>(frame)] + " is " + std::to_string(next.width) + "x" +
               std::to_string(next.height) + ", the sequence " + std::to_string(picture_.width) +
               "x" + std::to_string(picture_.height);
      return nullptr;
    }
    Prepare(next);
    picture_ = std::move(next);
    shown_ = frame;
    return &picture_;
  }

 private:
  void Prepare(Image& image) const {
    // Input already premultiplied is left alone. Otherwise alpha is multiplied into colour once,
    // at load time.
    if (!premultiplied_) lumenrender::Premultiply(image);
  }
  std::vector<std::string> files_;
  bool premultiplied_;
  double fps_;
  std::string name_;
  Image picture_;
  int64_t shown_ = 0;
  bool delivered_ = false;
};

// Keeps two decoded frames: current_ is the frame shown, and next_ is read ahead to learn when
// current_ ends. The clip's length is unknown until the end of the first pass, so time is not
// looped before then.
class ClipSource : public FrameSource {
 public:
  explicit ClipSource(std::unique_ptr<lumenmedia::VideoReader> reader)
      : reader_(std::move(reader)) {
    const lumenmedia::ClipInfo& info = reader_->Info();
    // A missing frame duration falls back to 25 fps. It is used only to add the last frame's
    // duration to the clip's length.
    frameDuration_ = info.frameDuration > 0 ? info.frameDuration : 1.0 / 25;
    // Stamps rounded to the time base (Matroska keeps milliseconds) still
    // count as at their time.
    tolerance_ = std::max(1e-6, info.timeBase.Valid() ? 0.5 * info.timeBase.Value() : 0.0);
    name_ = info.path + " (" + info.codec + ", " + info.pixelFormat + ", " +
            std::to_string(info.width) + "x" + std::to_string(info.height) + ")";
  }
  // Reads the first frame into current_. The factory calls this before any PictureAt, so
  // current_.time is set there.
  bool Start(std::string* error) { return reader_->Read(&current_, error); }

  std::string Name() const override { return name_; }
  int Width() const override { return reader_->Info().width; }
  int Height() const override { return reader_->Info().height; }

  const Image* PictureAt(double seconds, int, int, bool* changed, std::string* error) override {
    *changed = !delivered_;
    delivered_ = true;
    // Negative, zero, NaN and infinite times all show the clip's start.
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
    double t = LoopTime(seconds);
    // Host time behind the shown frame means a rewind, since the reader only moves forward.
    if (t + tolerance_ < current_.time) {
      if (!Restart(error)) return nullptr;
      *changed = true;
    }
    // Steps forward while the read-ahead frame is due. For example, with current_ at 0.96 and
    // next_ at 1.0, t = 1.0 swaps once; the frame then read at 1.04 is later than t and stops the
    // loop.
    for (;;) {
      if (!haveNext_) {
        std::string readError;
        if (!reader_->Read(&next_, &readError)) {
          // A failed read with an empty message is the end of the clip; a failed read with a
          // message is an error.
          if (!readError.empty()) {
            *error = readError;
            return nullptr;
          }
          // The end: now the clip's length is known, and time may loop.
          if (passLength_ <= 0) passLength_ = current_.time + frameDuration_;
          // Time is looped again now that the length is known. For example, a 10 s clip asked for
          // 12.5 s maps to 2.5 s, which is behind the last frame, so the reader rewinds and the
          // loop continues at 2.5 s.
          const double looped = LoopTime(seconds);
          if (looped + tolerance_ < current_.time) {
            if (!Restart(error)) return nullptr;
            *changed = true;
            t = looped;
            continue;
          }
          // When looped time is at or after the last frame, that frame stays shown.
          break;
        }
        haveNext_ = true;
      }
      // A read-ahead frame that is not yet due stays in next_, with haveNext_ true, for the next
      // call.
      if (next_.time > t + tolerance_) break;
      std::swap(current_, next_);
      haveNext_ = false;
      *changed = true;
    }
    return &current_.image8;
  }

 private:
  double LoopTime(double seconds) const {
    return passLength_ > 0 ? std::fmod(seconds, passLength_) : seconds;
  }
  // Drops the read-ahead frame before rewinding, so no frame from before the rewind survives, then
  // reads the first frame again. A failed read with no message is given one.
  bool Restart(std::string* error) {
    haveNext_ = false;
    if (!reader_->Rewind(error)) return false;
    if (reader_->Read(&current_, error)) return true;
    if (error->empty()) *error = reader_->Info().path + ": no frame after rewinding";
    return false;
  }

  std::unique_ptr<lumenmedia::VideoReader> reader_;
  lumenmedia::Frame current_, next_;
  bool haveNext_ = false;
  bool delivered_ = false;
  double frameDuration_ = 1.0 / 25;
  double tolerance_ = 1e-6;
  double passLength_ = 0;  // known after the first pass
  std::string name_;
};

// Ignores host time and the requested size. Each call reads one frame from the reader and always
// reports it as changed.
class CameraSource : public FrameSource {
 public:
  explicit CameraSource(std::unique_ptr<lumenmedia::VideoReader> reader)
      : reader_(std::move(reader)) {
    const lumenmedia::ClipInfo& info = reader_->Info();
    name_ = "camera " + info.path + " (" + info.pixelFormat + ", " + std::to_string(info.width) +
            "x" + std::to_string(info.height) + ")";
  }
  std::string Name() const override { return name_; }
  int Width() const override { return reader_->Info().width; }
  int Height() const override { return reader_->Info().height; }

  // Live: the next picture the camera delivers, whatever the host time.
  const Image* PictureAt(double, int, int, bool* changed, std::string* error) override {
    // A reader that fails without a message is reported as the camera having stopped.
    if (!reader_->Read(&frame_, error)) {
      if (error->empty()) *error = reader_->Info().path + ": the camera stopped";
      return nullptr;
    }
    *changed = true;
    return &frame_.image8;
  }

 private:
  std::unique_ptr<lumenmedia::VideoReader> reader_;
  lumenmedia::Frame frame_;
  std::string name_;
};

}  // namespace

bool IsPngInput(const std::string& input) {
  std::error_code ec;
  // A directory, or a name containing % (a numbered pattern), counts as PNG input without looking
  // at the extension. A failed directory check only sets ec and returns false, without throwing.
  if (std::filesystem::is_directory(input, ec) || input.find('%') != std::string::npos) return true;
  std::string extension = std::filesystem::path(input).extension().string();
  // The extension is compared in lower case, so shot.PNG counts as a PNG.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return extension == ".png";
}

std::unique_ptr<FrameSource> MakeClipSource(const std::string& path, std::string* error) {
  lumenmedia::ReaderOptions options;
  options.keepDeep = false;  // the plugin gets 8-bit pictures
  auto reader = lumenmedia::VideoReader::Open(path, error, options);
  if (!reader) return nullptr;
  auto source = std::make_unique<ClipSource>(std::move(reader));
  // A clip that opens but yields no first frame is refused here, so a ClipSource is never handed
  // out without current_ set.
  if (!source->Start(error)) {
    if (error->empty()) *error = path + ": the clip has no frames";
    return nullptr;
  }
  return source;
}

std::unique_ptr<FrameSource> MakeCameraSource(const std::string& device, std::string* error) {
  lumenmedia::ReaderOptions options;
  options.keepDeep = false;
  // Passes FFmpeg's video4linux2 input format name, so `device` is opened as a capture device
  // rather than as a file.
  options.deviceInput = "video4linux2";
  auto reader = lumenmedia::VideoReader::Open(device, error, options);
  if (!reader) return nullptr;
  // Unlike the clip source, no frame is read up front; the first PictureAt reads it.
  return std::make_unique<CameraSource>(std::move(reader));
}

std::unique_ptr<FrameSource> MakePerformerSource(double fps) {
  return std::make_unique<PerformerSource>(fps);
}

std::unique_ptr<FrameSource> MakePngSequenceSource(const std::string& input, bool premultiplied,
                                                   double fps, std::string* error) {
  std::vector<std::string> files;
  if (!lumenrender::ResolveInput(input, &files, error)) return nullptr;
  Image first;
  // The first file is read now, so an unreadable sequence fails here, and that file's size becomes
  // the size every later file must match.
  if (!lumenrender::ReadPng(files.front(), &first, error)) return nullptr;
  // A single file is named by itself; several files are named by the input plus a count, for
  // example "shots/%04d.png (120 PNGs)".
  const std::string name =
      files.size() == 1 ? files.front() : input + " (" + std::to_string(files.size()) + " PNGs)";
  return std::make_unique<PngSequenceSource>(std::move(files), std::move(first), premultiplied, fps,
                                             name);
}

}  // namespace lumenplay
