// lumen_media: video in and out through FFmpeg's libraries, for the render
// tool and any other host program of the project. One include for all:
//
//   VideoReader  a clip -> premultiplied RGBA frames with their times
//   VideoWriter  premultiplied RGBA frames -> a clip (by extension) or PNGs
//   Frame        8- or 16-bit premultiplied RGBA picture with its time
#pragma once

#include "media/Frame.h"
#include "media/OutputFormat.h"
#include "media/VideoReader.h"
#include "media/VideoWriter.h"

namespace lumenmedia {

// FFmpeg prints its own warnings and errors on stderr; the readers and
// writers report every failure themselves, in one line, so a program
// normally keeps FFmpeg quiet (verbose = false) and shows them on request.
// Process-wide, as FFmpeg's log level is.
void SetFfmpegLogging(bool verbose);

}  // namespace lumenmedia
