#include "FrameSource.h"

#include <cmath>
#include <vector>

#include "HostClock.h"
#include "InputSequence.h"
#include "Performer.h"
#include "Png.h"

namespace lumenplay {

using lumenrender::Image;

namespace {

class PerformerSource : public FrameSource {
 public:
  explicit PerformerSource(double fps) : fps_(fps) {}
  std::string Name() const override { return "built-in performer"; }

  const Image* PictureAt(double seconds, int width, int height, bool* changed, std::string*) override {
    // Frame n of the performer is its pose at n / fps, as in a render.
    const int64_t frame = SequenceFrameAt(seconds, fps_, INT64_MAX);
    *changed = !performer_ || performer_->width() != width || performer_->height() != height || frame != frame_;
    if (!*changed) return &picture_;
    if (!performer_ || performer_->width() != width || performer_->height() != height)
      performer_ = std::make_unique<lumenrender::Performer>(width, height, fps_);
    picture_ = performer_->Render(static_cast<int>(frame % (int64_t{1} << 30)));
    frame_ = frame;
    return &picture_;
  }

 private:
  double fps_;
  std::unique_ptr<lumenrender::Performer> performer_;
  Image picture_;
  int64_t frame_ = -1;
};

class PngSequenceSource : public FrameSource {
 public:
  PngSequenceSource(std::vector<std::string> files, Image first, bool premultiplied, double fps, std::string name)
      : files_(std::move(files)), premultiplied_(premultiplied), fps_(fps), name_(std::move(name)) {
    Prepare(first);
    picture_ = std::move(first);
    shown_ = 0;
  }
  std::string Name() const override { return name_; }
  int Width() const override { return picture_.width; }
  int Height() const override { return picture_.height; }

  const Image* PictureAt(double seconds, int, int, bool* changed, std::string* error) override {
    const int64_t frame = SequenceFrameAt(seconds, fps_, static_cast<int64_t>(files_.size()));
    *changed = frame != shown_ || !delivered_;
    delivered_ = true;
    if (frame == shown_) return &picture_;
    Image next;
    if (!lumenrender::ReadPng(files_[static_cast<size_t>(frame)], &next, error)) return nullptr;
    if (next.width != picture_.width || next.height != picture_.height) {
      *error = files_[static_cast<size_t>(frame)] + " is " + std::to_string(next.width) + "x" +
               std::to_string(next.height) + ", the sequence " + std::to_string(picture_.width) + "x" +
               std::to_string(picture_.height);
      return nullptr;
    }
    Prepare(next);
    picture_ = std::move(next);
    shown_ = frame;
    return &picture_;
  }

 private:
  void Prepare(Image& image) const {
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

}  // namespace

std::unique_ptr<FrameSource> MakePerformerSource(double fps) { return std::make_unique<PerformerSource>(fps); }

std::unique_ptr<FrameSource> MakePngSequenceSource(const std::string& input, bool premultiplied, double fps,
                                                   std::string* error) {
  std::vector<std::string> files;
  if (!lumenrender::ResolveInput(input, &files, error)) return nullptr;
  Image first;
  if (!lumenrender::ReadPng(files.front(), &first, error)) return nullptr;
  const std::string name = files.size() == 1 ? files.front() : input + " (" + std::to_string(files.size()) + " PNGs)";
  return std::make_unique<PngSequenceSource>(std::move(files), std::move(first), premultiplied, fps, name);
}

}  // namespace lumenplay
