/*
 * Picks an output format from a fixed table by the path's lower-cased extension and an optional
 * codec name. The table lists each extension's default codec first, so an empty codec takes the
 * first row with that extension. Every failure comes back as one line beginning with the path,
 * naming either the codecs the extension does offer or every known extension.
 */
#include "media/OutputFormat.h"

#include <algorithm>
#include <cctype>

#include "InputSequence.h"

namespace lumenmedia {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot inside a folder name, as in out.v2/clip, is no extension, so such a path gets an empty
  // one.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot));
}

}  // namespace

const std::vector<OutputFormat>& OutputFormats() {
  // ProRes 4444 is the master: 10-bit 4:4:4 with a 16-bit alpha plane, what
  // media servers and editors take as a keyed clip. The rest are on request.
  static const std::vector<OutputFormat> formats = {
      {".mov", "prores", "ProRes 4444 (10-bit, alpha) in QuickTime", "mov", "prores_ks",
       "yuva444p10le", true, true, false},
      {".mov", "png", "PNG (8-bit, alpha, lossless) in QuickTime", "mov", "png", "rgba", true,
       false, false},
      {".webm", "vp9", "VP9 with alpha in WebM", "webm", "libvpx-vp9", "yuva420p", true, false,
       false},
      {".mkv", "ffv1", "FFV1 (8-bit, alpha, lossless) in Matroska", "matroska", "ffv1", "bgra",
       true, false, false},
      {".mp4", "h264", "H.264 in MP4, flattened over the background", "mp4", "libx264", "yuv420p",
       false, false, false},
      {".png", "png", "PNG sequence (8-bit, alpha)", nullptr, "png", "rgba", true, false, true},
  };
  return formats;
}

bool ChooseOutputFormat(const std::string& path, const std::string& codec, OutputFormat* format,
                        std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = path + ": " + message;
    return false;
  };
  const std::string ext = Extension(path);
  const std::string wanted = Lower(codec);
  std::string offered;
  for (const OutputFormat& f : OutputFormats()) {
    if (f.extension != ext) continue;
    // A row with the right extension but another codec is noted, so '.mov' with codec 'vp9'
    // reports 'prores, png' as offered.
    if (!wanted.empty() && f.codec != wanted) {
      offered += (offered.empty() ? "" : ", ") + f.codec;
      continue;
    }
    if (f.sequence) {
      std::string probe;
      // Formats frame 0 into the pattern only to check that it holds a usable frame number
      // conversion; the result is not used.
      if (!lumenrender::FormatPattern(path, 0, &probe))
        return fail(
            "a PNG sequence needs a name with one frame number conversion, e.g. frame_%04d.png");
    }
    *format = f;
    return true;
  }
  if (!offered.empty())
    return fail("codec '" + codec + "' is not offered for " + ext + " (offered: " + offered + ")");
  std::string extensions;
  // Each extension is listed once, in table order: .mov, .webm, .mkv, .mp4, .png.
  for (const OutputFormat& f : OutputFormats())
    if (extensions.find(f.extension) == std::string::npos)
      extensions += (extensions.empty() ? "" : ", ") + f.extension;
  if (ext.empty())
    return fail("no extension to choose the output type by (use " + extensions + ")");
  return fail("unknown output type '" + ext + "' (use " + extensions + ")");
}

}  // namespace lumenmedia
