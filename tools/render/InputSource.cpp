/*
 * Builds the render's frame source from the options and hands out frames one at a time. With no
 * input the performer is drawn; a folder, a '%' pattern or a .png file becomes a PNG source;
 * anything else is opened as a clip through the media library. OpenSource picks the kind through
 * IsPngInput. For PNGs it resolves the file list and decodes the first file so that its size
 * becomes the source's size; for clips it moves ownership of the reader into the source. Each
 * constructor fills the base class's size, description and pass length, and each Next call sets
 * the frame's time and updates the timing counters until it returns false.
 */
#include "InputSource.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "Image.h"
#include "InputSequence.h"
#include "Performer.h"
#include "Png.h"
#include "media/VideoReader.h"

namespace lumenrender {
namespace {

using Clock = std::chrono::steady_clock;
// Measured on the monotonic clock, so changes to the wall clock cannot make a frame's decode time
// negative.
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// For example, 640 and 360 give "640x360".
std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The performer, drawn at the render's size and rate for ever.
class PerformerSource : public FrameSource {
 public:
  // Leaves hasAlpha_ at the base default of true and passLength_ at -1, so the performer counts as
  // endless.
  PerformerSource(int width, int height, double fps) : performer_(width, height, fps), fps_(fps) {
    width_ = width;
    height_ = height;
    description_ = "the built-in performer, " + SizeText(width, height);
  }
  // Never returns false, so this source ends only when the caller stops asking for frames.
  bool Next(lumenmedia::Frame* frame, std::string*) override {
    const auto started = Clock::now();
    frame->deep = false;
    frame->image8 = performer_.Render(index_);
    // Frame index divided by the rate; for example, index 45 at 30 fps is 1.5 s.
    frame->time = index_ / fps_;
    ++index_;
    decodeSeconds_ += Since(started);
    return true;
  }
  double FrameDuration() const override { return 1.0 / fps_; }

 private:
  Performer performer_;
  double fps_;
  int index_ = 0;
};

// PNG files at a fixed rate, played `passes` times (0: for ever).
class PngSource : public FrameSource {
 public:
  // The first image is decoded by the caller and sets the size of the whole source; passLength_ is
  // the file count over the rate, so 90 files at 30 fps give a 3 s pass.
  PngSource(std::vector<std::string> files, Image first, double fps, bool premultiplied, int passes)
      : files_(std::move(files)), fps_(fps), premultiplied_(premultiplied), passes_(passes) {
    width_ = first.width;
    height_ = first.height;
    pngFiles_ = static_cast<int>(files_.size());
    passLength_ = files_.size() / fps;
    description_ =
        (files_.size() == 1 ? files_.front()
                            : std::to_string(files_.size()) + " PNG files from " + files_.front()) +
        ", " + SizeText(width_, height_);
    // Premultiplies before the move below, so a single still is stored already premultiplied. With
    // several files this copy is dropped, and file 0 is read again by Next.
    if (!premultiplied_) Premultiply(first);
    // With one file the decoded image is reused for every frame instead of reading the file again.
    if (files_.size() == 1) still_ = std::move(first);
  }
  bool Next(lumenmedia::Frame* frame, std::string* error) override {
    // The product is taken in 64 bits; for example, 90 files and 3 passes allow 270 frames. With
    // passes_ 0 there is no limit.
    const int64_t total = static_cast<int64_t>(files_.size()) * passes_;
    if (passes_ > 0 && index_ >= total) return false;
    const auto started = Clock::now();
    frame->deep = false;
    if (!still_.empty()) {
      frame->image8 = still_;
    } else {
      std::string reason;
      // The index wraps by the file count, so each pass starts again at the first file; index 95
      // with 90 files reads file 5.
      if (!ReadPng(files_[static_cast<size_t>(index_ % files_.size())], &frame->image8, &reason)) {
        if (error) *error = reason;
        return false;
      }
      if (!premultiplied_) Premultiply(frame->image8);
    }
    // index_ is never reset between passes, so times keep rising; index 95 at 30 fps is about
    // 3.167 s.
    frame->time = index_ / fps_;
    ++index_;
    decodeSeconds_ += Since(started);
    return true;
  }
  double FrameDuration() const override { return 1.0 / fps_; }

 private:
  std::vector<std::string> files_;
  double fps_;
  bool premultiplied_;
  int passes_;
  // 64-bit so that an endless loop's frame count cannot overflow an int.
  int64_t index_ = 0;
  Image still_;
};

// A clip through the media library; repeats start where the previous pass
// ended (its last frame's time plus one nominal frame).
class ClipSource : public FrameSource {
 public:
  // Takes ownership of the reader. A clip duration of zero or less becomes -1, which marks the
  // pass length as unknown.
  ClipSource(std::unique_ptr<lumenmedia::VideoReader> reader, int passes)
      : reader_(std::move(reader)), passes_(passes) {
    const lumenmedia::ClipInfo& info = reader_->Info();
    width_ = info.width;
    height_ = info.height;
    hasAlpha_ = info.hasAlpha;
    rate_ = info.frameRate;
    timeBase_ = info.timeBase;
    isClip_ = true;
    passLength_ = info.duration > 0 ? info.duration : -1;
    description_ = std::filesystem::path(info.path).filename().string() + " (" + info.codec + ", " +
                   info.pixelFormat + (info.hasAlpha ? "" : ", no alpha") + ", " +
                   SizeText(width_, height_) + ")";
  }
  // Loops so that the end of a pass can rewind and return the next pass's first frame in the same
  // call. A failed read with a reason is an error; an empty reason means the pass is over.
  bool Next(lumenmedia::Frame* frame, std::string* error) override {
    for (;;) {
      std::string reason;
      const bool got = reader_->Read(frame, &reason);
      // Runs after every read, including a failed one, so the totals include the last attempt.
      Account();
      if (got) {
        // For example, if pass 1 ends with a frame at 2.96 s and the nominal frame lasts 0.04 s,
        // the offset becomes 3.0, and pass 2's frame at 0 s is reported at 3.0 s.
        frame->time += offset_;
        last_ = frame->time;
        havePassFrame_ = true;
        return true;
      }
      if (!reason.empty()) {
        if (error) *error = reason;
        return false;
      }
      // The end of a pass.
      ++pass_;
      // A pass that produced no frame stops instead of rewinding for ever. With passes_ 2, the
      // first end makes pass_ 1 and play continues; the second end makes it 2 and play stops.
      if (!havePassFrame_ || (passes_ > 0 && pass_ >= passes_)) return false;
      offset_ = last_ + FrameDuration();
      havePassFrame_ = false;
      if (!reader_->Rewind(error)) return false;
    }
  }
  double FrameDuration() const override { return reader_->Info().frameDuration; }

 private:
  // Copies the reader's running totals rather than adding to them, so calling this repeatedly does
  // not count time twice.
  void Account() {
    decodeSeconds_ = reader_->Stats().decodeSeconds;
    convertSeconds_ = reader_->Stats().convertSeconds;
  }
  std::unique_ptr<lumenmedia::VideoReader> reader_;
  int passes_;
  int pass_ = 0;
  double offset_ = 0;
  double last_ = 0;
  bool havePassFrame_ = false;
};

}  // namespace

// Any '%' counts as a pattern, whatever the extension. The error code keeps is_directory from
// throwing, and a failed check just falls through to the other tests. The extension is lowercased,
// so ".PNG" matches too.
bool IsPngInput(const std::string& input) {
  std::error_code ec;
  if (std::filesystem::is_directory(input, ec)) return true;
  if (input.find('%') != std::string::npos) return true;
  std::string ext = std::filesystem::path(input).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png";
}

// The performer uses the size and rate from the options. For PNG and clip inputs a failure returns
// null, with *error as left by ResolveInput, ReadPng or VideoReader::Open.
std::unique_ptr<FrameSource> OpenSource(const Options& options, int passes, std::string* error) {
  if (options.input.empty())
    return std::make_unique<PerformerSource>(options.width, options.height, options.fps);
  if (IsPngInput(options.input)) {
    std::vector<std::string> files;
    if (!ResolveInput(options.input, &files, error)) return nullptr;
    Image first;
    // Decoding the first file here makes an unreadable first PNG fail when the source is opened
    // rather than on the first frame.
    if (!ReadPng(files.front(), &first, error)) return nullptr;
    return std::make_unique<PngSource>(std::move(files), std::move(first), options.fps,
                                       options.premultipliedInput, passes);
  }
  auto reader = lumenmedia::VideoReader::Open(options.input, error);
  if (!reader) return nullptr;
  return std::make_unique<ClipSource>(std::move(reader), passes);
}

}  // namespace lumenrender
