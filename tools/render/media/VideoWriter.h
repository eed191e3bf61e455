// VideoWriter: encodes premultiplied RGBA frames into a clip (or a numbered
// PNG sequence) through FFmpeg's libraries, the format chosen by the file's
// extension (media/OutputFormat.h).
//
//   lumenmedia::WriterSettings settings;
//   settings.width = 1280; settings.height = 720; settings.frameRate = {30, 1};
//   std::string error;
//   auto out = lumenmedia::VideoWriter::Open("show.mov", settings, &error);
//   for (...) out->Write(frame, &error);     // frame.time in seconds, increasing
//   out->Finish(&error);                      // only now "show.mov" appears
//
// Everything is written under a temporary name in the output's folder and
// renamed to the real name by Finish, so a failed or interrupted render
// never leaves a half file under the real name; a writer destroyed without
// a successful Finish removes what it wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/Frame.h"
#include "media/OutputFormat.h"

namespace lumenmedia {

struct WriterSettings {
  int width = 0;
  int height = 0;
  Rational frameRate{30, 1};          // the rate the file states
  Rational timeBase;                  // frame times are rounded to it; invalid: 1 / frameRate
  std::string codec;                  // empty: the extension's default
  uint8_t background[3] = {0, 0, 0};  // what formats without alpha are flattened over
};

struct WriterStats {
  double convertSeconds = 0;  // un-premultiplying and pixel format conversion
  double encodeSeconds = 0;   // encoding and writing
  int64_t frames = 0;
  uint64_t bytes = 0;  // size of the finished output
};

class VideoWriter {
 public:
  // Chooses the format and opens the encoder and the temporary file. False
  // (null) with a one-line error naming the file and the reason.
  static std::unique_ptr<VideoWriter> Open(const std::string& path, const WriterSettings& settings,
                                           std::string* error);
  ~VideoWriter();  // removes the temporary output unless Finish succeeded
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  const OutputFormat& Format() const;
  // Frames of this depth are written without an extra conversion.
  bool WantsDeep() const { return Format().deep; }

  // A premultiplied frame of the writer's size (either depth) shown from
  // frame.time seconds on; times must increase.
  bool Write(const Frame& frame, std::string* error);

  // Drains the encoder, closes the file and renames it to the real name.
  bool Finish(std::string* error);

  // Removes everything written so far; the writer is unusable afterwards.
  void Discard();

  const WriterStats& Stats() const;

 private:
  struct State;
  explicit VideoWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lumenmedia
