#include "Options.h"

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumenrender {
namespace {

// Limits that keep a typo from asking for absurd amounts of memory or time.
constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 1000000;

bool ParseInt(const std::string& text, int lo, int hi, int* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseDouble(const std::string& text, double lo, double hi, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseSize(const std::string& text, int* w, int* h) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return ParseInt(text.substr(0, x), 1, kMaxSide, w) && ParseInt(text.substr(x + 1), 1, kMaxSide, h);
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = a[i] == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
    char cb = b[i] == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) return false;
  }
  return true;
}

bool ParseOptions(int argc, const char* const* argv, Options* o, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInlineValue = false;
    // Accept both "--opt value" and "--opt=value".
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    auto needValue = [&](std::string* out) {
      if (hasInlineValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    auto noValue = [&]() { return !hasInlineValue; };

    if (arg == "-h" || arg == "--help") {
      o->help = true;
    } else if (arg == "--plugin") {
      if (!needValue(&o->plugin) || o->plugin.empty()) return fail("--plugin needs a path");
    } else if (arg == "--size") {
      std::string v;
      if (!needValue(&v) || !ParseSize(v, &o->width, &o->height))
        return fail("--size needs WIDTHxHEIGHT, each 1.." + std::to_string(kMaxSide) + " (e.g. 640x360)");
      o->sizeGiven = true;
    } else if (arg == "--frames") {
      std::string v;
      if (!needValue(&v) || !ParseInt(v, 1, kMaxFrames, &o->frames))
        return fail("--frames needs a count 1.." + std::to_string(kMaxFrames));
      o->framesGiven = true;
    } else if (arg == "--fps") {
      std::string v;
      if (!needValue(&v) || !ParseDouble(v, 1.0, 1000.0, &o->fps)) return fail("--fps needs a rate 1..1000");
    } else if (arg == "--bpm") {
      std::string v;
      if (!needValue(&v) || !ParseDouble(v, 1.0, 1000.0, &o->bpm)) return fail("--bpm needs a tempo 1..1000");
    } else if (arg == "--param") {
      std::string v;
      if (!needValue(&v)) return fail("--param needs NAME=VALUE");
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
        return fail("--param needs NAME=VALUE, got '" + v + "'");
      o->params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--input") {
      if (!needValue(&o->input) || o->input.empty()) return fail("--input needs a PNG file, a pattern or a folder");
    } else if (arg == "--performer") {
      if (!noValue()) return fail("--performer takes no value");
      o->input.clear();
    } else if (arg == "--premultiplied" || arg == "--straight") {
      if (!noValue()) return fail(arg + " takes no value");
      o->premultipliedInput = arg == "--premultiplied";
    } else if (arg == "--out") {
      if (!needValue(&o->outDir) || o->outDir.empty()) return fail("--out needs a folder");
    } else if (arg == "--sheet") {
      if (!needValue(&o->sheet) || o->sheet.empty()) return fail("--sheet needs a file name");
    } else if (arg == "--every") {
      std::string v;
      if (!needValue(&v) || !ParseInt(v, 1, kMaxFrames, &o->every)) return fail("--every needs a step of 1 or more");
    } else if (arg == "--alpha") {
      if (!noValue()) return fail("--alpha takes no value");
      o->alpha = true;
    } else if (arg == "--describe") {
      if (!noValue()) return fail("--describe takes no value");
      o->describe = true;
    } else if (arg == "--quiet" || arg == "-q") {
      if (!noValue()) return fail(arg + " takes no value");
      o->quiet = true;
    } else {
      return fail("unknown option '" + std::string(argv[i]) + "' (see --help)");
    }
  }
  return true;
}

int ContactSheetStep(const Options& options, int frameCount) {
  if (options.every > 0) return options.every;
  frameCount = frameCount < 1 ? 1 : frameCount;
  return (frameCount + 11) / 12;
}

std::string Usage(const std::string& defaultPlugin) {
  return "Usage: lumen_render [options]\n"
         "Renders frames of an FFGL effect plugin into PNG files and a contact sheet.\n"
         "\n"
         "  --plugin PATH        plugin library (default: " + defaultPlugin + ")\n"
         "  --size WxH           output size (default 640x360; with --input: the input's size)\n"
         "  --frames N           frames to render (default 48; with an input sequence: its length)\n"
         "  --fps F              frame rate; host time advances by 1/F per frame (default 30)\n"
         "  --bpm B              tempo sent as beat information (default 120)\n"
         "  --param NAME=VALUE   set a parameter by name or display name; options take a label\n"
         "                       or an index (e.g. --param Direction=Both --param Render_Scale=50%)\n"
         "                       repeatable\n"
         "  --performer          input: the built-in animated performer (default)\n"
         "  --input SRC          input: a PNG file, a pattern like in_%04d.png, or a folder of PNGs;\n"
         "                       a sequence shorter than --frames loops\n"
         "  --straight           input PNG colour is straight alpha (default); premultiplied on load\n"
         "  --premultiplied      input PNG colour is already premultiplied\n"
         "  --out DIR            output folder (default ./out), frames as DIR/frame_0000.png ...\n"
         "  --sheet FILE         contact sheet file (default DIR/contact_sheet.png)\n"
         "  --every K            put every K-th frame on the contact sheet (default: about 12 frames)\n"
         "  --alpha              write straight RGBA frames instead of RGB over black\n"
         "  --describe           print the plugin's identity and parameters (name, type, default,\n"
         "                       range or options) and exit\n"
         "  -q, --quiet          no progress line\n"
         "  -h, --help           this text\n";
}

}  // namespace lumenrender
