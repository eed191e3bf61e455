// The output formats the writer offers, chosen by the file's extension and an
// optional codec name. Pure lookup, no FFmpeg.
#pragma once

#include <string>
#include <vector>

namespace lumenmedia {

struct OutputFormat {
  std::string extension;    // ".mov", ".webm", ".mkv", ".mp4", ".png"
  std::string codec;        // the name --codec takes: "prores", "png", "vp9", "ffv1", "h264"
  std::string description;  // for messages and the summary
  const char* muxer;        // FFmpeg muxer name; nullptr: one PNG file per frame
  const char* encoder;      // FFmpeg encoder name
  const char* pixelFormat;  // FFmpeg pixel format name the encoder is fed
  bool alpha;               // keeps the alpha channel (else flattened over a background)
  bool deep;                // fed from 16 bits a channel (10-bit masters)
  bool sequence;            // numbered files: the path holds one %d conversion
};

// Every format, the default codec of each extension first.
const std::vector<OutputFormat>& OutputFormats();

// The format for `path` (by its extension, any case) and `codec` (empty: the
// extension's default). A PNG sequence needs a pattern with one integer
// conversion (frame_%04d.png). False with a one-line reason otherwise.
bool ChooseOutputFormat(const std::string& path, const std::string& codec, OutputFormat* format,
                        std::string* error);

}  // namespace lumenmedia
