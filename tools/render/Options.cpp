/*
 * Declares the command line with CLI11 and turns it into Options. Define binds each option to a
 * field of Options or Scratch, attaches validators built from text tests, and rewraps the
 * descriptions. ParseOptions runs the parser, records which options were given, converts the
 * --loop text and rejects a loop with nothing to bound it. Usage builds the same parser on a
 * throwaway Options only for its help text. The remaining functions derive the output choices, the
 * contact-sheet path and the sheet's frame step from parsed Options.
 */
#include "Options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace lumenrender {
namespace {

// Limits that keep a typo from asking for absurd amounts of memory or time.
constexpr int kMaxSide = 16384;
// Used as the upper bound of every count: --frames, --loop and --every.
constexpr int kMaxFrames = 1000000;

// The whole text must be a base-10 integer within [lo, hi]; trailing characters such as "12px"
// fail, and *out is written only on success.
bool ParseInt(const std::string& text, int lo, int hi, int* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Like ParseInt, but also rejects infinities and NaN, which strtod accepts.
bool ParseDouble(const std::string& text, double lo, double hi, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Splits at the first 'x' or 'X', so both "640x360" and "640X360" give 640 and 360; each side must
// be 1..kMaxSide.
bool ParseSize(const std::string& text, int* w, int* h) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return ParseInt(text.substr(0, x), 1, kMaxSide, w) &&
         ParseInt(text.substr(x + 1), 1, kMaxSide, h);
}

// "black", "white", "grey"/"gray", "green", or RRGGBB / #RRGGBB.
bool ParseColour(std::string text, unsigned char rgb[3]) {
  // Lowercased first, so both the names and the hex digits ignore case.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Named {
    const char* name;
    unsigned char rgb[3];
  } named[] = {{"black", {0, 0, 0}},
               {"white", {255, 255, 255}},
               {"grey", {128, 128, 128}},
               {"gray", {128, 128, 128}},
               {"green", {0, 177, 64}}};
  for (const Named& n : named) {
    if (text == n.name) {
      for (int i = 0; i < 3; ++i) rgb[i] = n.rgb[i];
      return true;
    }
  }
  // At most one leading '#' is removed, after which exactly six hex digits must remain; for
  // example, "#00B140" gives 0, 177, 64, the same as "green".
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  // Six hex digits fit in 24 bits, so each shift brings one byte to the bottom and the cast keeps
  // its low 8 bits.
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  rgb[0] = static_cast<unsigned char>(v >> 16);
  rgb[1] = static_cast<unsigned char>(v >> 8);
  rgb[2] = static_cast<unsigned char>(v);
  return true;
}

// Tests on an option's text for the validators below.
using TextTest = std::function<bool(const std::string&)>;
// IntIn and NumberIn reuse the parsers as yes-or-no tests and discard the parsed value.
TextTest IntIn(int lo, int hi) {
  return [lo, hi](const std::string& t) {
    int v;
    return ParseInt(t, lo, hi, &v);
  };
}
TextTest NumberIn(double lo, double hi) {
  return [lo, hi](const std::string& t) {
    double v;
    return ParseDouble(t, lo, hi, &v);
  };
}
// Lets an option that takes an optional value, like --loop, be given bare.
TextTest EmptyOr(TextTest test) {
  return [test](const std::string& t) { return t.empty() || test(t); };
}
bool NonEmpty(const std::string& t) { return !t.empty(); }

// Breaks a description into lines of at most `width` characters at blanks;
// CLI11 indents the lines after the first under the first.
std::string Wrap(const std::string& text, size_t width = 72) {
  // Fills lines greedily at single spaces: a word longer than the width gets a line of its own,
  // unbroken, and runs of spaces produce empty words.
  std::string out, line;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(' ', begin);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(begin, end - begin);
    // A line is flushed only when the next word and its space would pass the width; the first word
    // of a line is never flushed.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    begin = end + 1;
  }
  return out + line;
}

// A validator from a test on the text and the message for a failure.
CLI::Validator Check(TextTest ok, const std::string& message, const std::string& typeName = "") {
  // CLI11 treats an empty string as success and anything else as the error message; for example,
  // --fps abc fails with "'abc': needs a rate 1..1000".
  return CLI::Validator(
      [ok, message](std::string& text) {
        return ok(text) ? std::string() : "'" + text + "': " + message;
      },
      typeName);
}

// Shown as the footer of --help, after the option list.
constexpr const char* kExamples =
    "Examples:\n"
    "  lumen_render --output out/demo.mov --sheet out/contact_sheet.png\n"
    "      the built-in performer through the effect into a ProRes 4444 master with alpha\n"
    "  lumen_render --input dancer.mov --output out/dancer_fx.mov --param Direction=Both\n"
    "      your own keyed clip (alpha kept), at its own size, rate and time stamps\n"
    "  lumen_render --input street.mp4 --param \"Mask_Source=Luma Key\" --output out/street.mp4 "
    "--background 202020\n"
    "      a clip without alpha, keyed by luma, flattened for sharing\n"
    "  lumen_render --input loop.webm --loop --duration 16 --bpm 128 --param Flow=0:0.2,8:2 "
    "--output out/build.webm\n"
    "      a short loop repeated for 16 s while Flow builds up from 0.2 to 2 over 8 s\n"
    "  lumen_render --size 480x270 --frames 24 --param Mix=0:0,0.8:1 --out out/frames --alpha\n"
    "      PNG frames with alpha in which the effect fades in over the performer\n"
    "\n"
    "Exit codes:\n"
    "  0    done\n"
    "  1    the plugin or the OpenGL context failed\n"
    "  2    bad command line (option, parameter, label, keyframe list, output type)\n"
    "  3    the input cannot be read (missing, not a video, no decoder, no frames)\n"
    "  4    the output cannot be written\n"
    "  130  interrupted (Ctrl-C; 143 for SIGTERM); no output file is left\n";

// Texts converted into Options after parsing.
struct Scratch {
  // Kept as text because --loop may come without a count; ParseOptions turns it into
  // Options::loop.
  std::string loop;
};

// Builds the parser bound to *o. Both "--opt value" and "--opt=value" work;
// an option given twice keeps its last value (so a script's defaults can be
// overridden by options appended after them).
void Define(CLI::App& app, Options* o, Scratch* scratch, const std::string& defaultPlugin) {
  // Set before any option is added so that every option inherits it; --param overrides it with
  // TakeAll to collect each occurrence.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_formatter()->column_width(30);
  app.footer(kExamples);

  // defaultPlugin only fills the help text; ParseOptions passes an empty one because it never
  // prints help.
  app.add_option("--plugin", o->plugin, "plugin library (default: " + defaultPlugin + ")")
      ->type_name("PATH")
      ->check(Check(NonEmpty, "needs a path"));

  // Input.
  auto* input =
      app.add_option(
             "--input", o->input,
             "input: a clip FFmpeg can read (alpha kept), a PNG file, a pattern like in_%04d.png "
             "or a folder of PNGs (default: the built-in performer)")
          ->type_name("SRC")
          ->check(Check(NonEmpty, "needs a file, a pattern or a folder"));
  // Clears any earlier --input and cannot be combined with it; disable_flag_override rejects a
  // value such as "--performer=false".
  app.add_flag_callback(
         "--performer", [o] { o->input.clear(); },
         "input: the built-in animated performer (default)")
      ->disable_flag_override()
      ->excludes(input);
  auto* premultiplied = app.add_flag_callback(
      "--premultiplied", [o] { o->premultipliedInput = true; },
      "input PNG colour is already premultiplied");
  auto* straight = app.add_flag_callback(
      "--straight", [o] { o->premultipliedInput = false; },
      "input PNG colour is straight alpha (default); premultiplied on load");
  // The two flags set the same field in opposite ways, so they cannot be given together.
  premultiplied->excludes(straight)->disable_flag_override();
  straight->disable_flag_override();

  // Time.
  app.add_option(
         "--fps", o->fps,
         "frame rate; a clip is resampled to it (each output frame shows the clip's frame at or "
         "before its time) (default: the clip's own time stamps; 30 otherwise)")
      ->type_name("F")
      ->check(Check(NumberIn(1.0, 1000.0), "needs a rate 1..1000"));
  app.add_option("--frames", o->frames,
                 "frames to render at most (default 48; an input sequence or clip: all of it)")
      ->type_name("N")
      ->check(Check(IntIn(1, kMaxFrames), "needs a count 1.." + std::to_string(kMaxFrames)));
  app.add_option("--start", o->start, "skip the input's first S seconds")
      ->type_name("S")
      ->check(Check(NumberIn(0.0, 1e7), "needs seconds >= 0"));
  app.add_option("--duration", o->duration, "render at most S seconds")
      ->type_name("S")
      ->check(Check(NumberIn(1e-6, 1e7), "needs seconds > 0"));
  // expected(0, 1) allows a bare --loop, which EmptyOr accepts and ParseOptions turns into 0,
  // meaning endless.
  app.add_option(
         "--loop", scratch->loop,
         "play the input N times back to back (default 1); without N: repeat until --frames or "
         "--duration is reached; --start and --duration cut from the repeated input")
      ->type_name("[N]")
      ->expected(0, 1)
      ->check(Check(EmptyOr(IntIn(1, kMaxFrames)), "needs a count of 1 or more"));
  app.add_option(
         "--bpm", o->bpm,
         "tempo sent as beat information, with the bar phase at each frame's time (default 120)")
      ->type_name("B")
      ->check(Check(NumberIn(1.0, 1000.0), "needs a tempo 1..1000"));

  // The effect.
  app.add_option("--param",
                 "set a parameter by name or display name; options take a label or an index "
                 "(--param Direction=Both --param Render_Scale=50%); keyframes TIME:VALUE,... "
                 "change it over "
                 "time, linear in between (--param Flow=0:0.5,4:2); repeatable")
      ->type_name("NAME=VALUE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(Check(
          [](const std::string& t) {
            // Requires a '=' that is neither first nor last, so "=1" and "Flow=" are rejected.
            const size_t eq = t.find('=');
            return eq != std::string::npos && eq != 0 && eq + 1 != t.size();
          },
          "needs NAME=VALUE"))
      ->each([o](const std::string& t) {
        // Runs for each accepted occurrence, appending in command-line order, so repeated --param
        // options all reach o->params.
        const size_t eq = t.find('=');  // the first '=' splits: values may hold one
        o->params.emplace_back(t.substr(0, eq), t.substr(eq + 1));
      });

  // Output.
  app.add_option(
         "--output", o->output,
         "write a clip, by extension: .mov ProRes 4444 with alpha (the master; --codec png: PNG in "
         "MOV), .webm VP9 with alpha, .mkv FFV1 (lossless), .mp4 H.264 without alpha, or a PNG "
         "sequence name_%04d.png; written under a temporary name and renamed when done")
      ->type_name("FILE")
      ->check(Check(NonEmpty, "needs a file name"));
  app.add_option("--codec", o->codec,
                 "another codec for the --output extension (.mov: prores, png)")
      ->type_name("NAME");
  // The callback ignores ParseColour's result because CLI11 runs the check on the same text before
  // the callback.
  app.add_option_function<std::string>(
         "--background", [o](const std::string& t) { ParseColour(t, o->background); },
         "what .mp4 output is flattened over: RRGGBB, black (default), white, grey, green")
      ->type_name("COLOUR")
      ->check(Check(
          [](const std::string& t) {
            unsigned char c[3];
            return ParseColour(t, c);
          },
          "needs RRGGBB or black, white, grey, green"));
  app.add_option_function<std::string>(
         "--size",
         [o](const std::string& t) {
           // The parse result is ignored for the same reason as with --background. sizeGiven is
           // set here and again from the option count after parsing.
           ParseSize(t, &o->width, &o->height);
           o->sizeGiven = true;
         },
         "output size (default: the input's size; 640x360 for the performer)")
      ->type_name("WxH")
      ->check(Check(
          [](const std::string& t) {
            int w, h;
            return ParseSize(t, &w, &h);
          },
          "needs WIDTHxHEIGHT, each 1.." + std::to_string(kMaxSide) + " (e.g. 640x360)"));
  app.add_option("--out", o->outDir,
                 "write PNG frames as DIR/frame_0000.png ... and a contact sheet (default without "
                 "--output: ./out)")
      ->type_name("DIR")
      ->check(Check(NonEmpty, "needs a folder"));
  app.add_option("--sheet", o->sheet,
                 "contact sheet file (default DIR/contact_sheet.png beside PNG frames)")
      ->type_name("FILE")
      ->check(Check(NonEmpty, "needs a file name"));
  app.add_option("--every", o->every,
                 "put every K-th frame on the contact sheet (default: about 12 frames)")
      ->type_name("K")
      ->check(Check(IntIn(1, kMaxFrames), "needs a step of 1 or more"));
  app.add_flag("--alpha", o->alpha, "PNG frames: straight RGBA instead of RGB over black")
      ->disable_flag_override();

  // Information.
  app.add_flag("--describe", o->describe,
               "print the plugin's identity and parameters (name, type, default, range or options) "
               "and exit")
      ->disable_flag_override();
  app.add_flag("--list-params", o->listParams, "print the plugin's parameters only and exit")
      ->disable_flag_override();
  app.add_flag("-q,--quiet", o->quiet, "no progress and no summary")->disable_flag_override();
  app.add_flag("-v,--verbose", o->verbose, "also show FFmpeg's own messages")
      ->disable_flag_override();
  // Done after every option exists, so all descriptions, including those above, are rewrapped to
  // 72 columns.
  for (CLI::Option* option : app.get_options())
    option->description(Wrap(option->get_description()));
}

// CLI11 messages can span several lines; only the first is kept for the one-line error.
std::string FirstLine(std::string text) {
  const size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return text;
}

}  // namespace

// Case-insensitive, with '_' counting as a space, so "Render_Scale" matches "render scale".
// Strings of different lengths never match.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = a[i] == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
    char cb = b[i] == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) return false;
  }
  return true;
}

// --help does not fail: it sets o->help and returns true, leaving the printing of Usage to the
// caller. Any other parse error becomes a one-line message.
bool ParseOptions(int argc, const char* const* argv, Options* o, std::string* error) {
  CLI::App app("lumen_render", "lumen_render");
  Scratch scratch;
  Define(app, o, &scratch, "");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    o->help = true;
    return true;
  } catch (const CLI::ParseError& e) {
    if (error) *error = FirstLine(e.what()) + " (see --help)";
    return false;
  }
  // These counts separate values given on the command line from defaults; for example, an explicit
  // --frames 48 differs from the default 48.
  o->sizeGiven = app.count("--size") > 0;
  o->framesGiven = app.count("--frames") > 0;
  o->fpsGiven = app.count("--fps") > 0;
  o->durationGiven = app.count("--duration") > 0;
  o->outDirGiven = app.count("--out") > 0;
  o->loopGiven = app.count("--loop") > 0;
  // "--loop" alone repeats without end.
  if (o->loopGiven) o->loop = scratch.loop.empty() ? 0 : std::atoi(scratch.loop.c_str());
  // An endless loop with neither --frames nor --duration would give the render no end, so it is
  // rejected.
  if (o->loop == 0 && !o->framesGiven && !o->durationGiven) {
    if (error)
      *error =
          "--loop without a count repeats for ever: give --frames or --duration too (see --help)";
    return false;
  }
  return true;
}

// Builds a full parser, bound to a throwaway Options, only to produce the help text, including the
// default plugin path.
std::string Usage(const std::string& defaultPlugin) {
  Options ignored;
  Scratch scratch;
  CLI::App app(
      "Renders an FFGL effect plugin over a clip, PNGs or a built-in performer, headless, into a "
      "video "
      "file, PNG frames and a contact sheet.",
      "lumen_render");
  Define(app, &ignored, &scratch, defaultPlugin);
  return app.help();
}

// PNG frames are written when there is no --output, or when --out is given explicitly next to it.
bool WritesPngFrames(const Options& options) {
  return options.output.empty() || options.outDirGiven;
}

// An explicit --sheet always wins; otherwise the sheet goes beside the PNG frames. An empty result
// means no sheet is written.
std::string ContactSheetPath(const Options& options) {
  if (!options.sheet.empty()) return options.sheet;
  if (!WritesPngFrames(options)) return "";
  return (std::filesystem::path(options.outDir) / "contact_sheet.png").string();
}

// Without --every the step is the frame count over 12, rounded up, which gives about 12 sheet
// frames: 48 frames give a step of 4, and 100 give 9, which selects frames 0, 9, …, 99, twelve in
// all. A count below 1 counts as 1.
int ContactSheetStep(const Options& options, int frameCount) {
  if (options.every > 0) return options.every;
  frameCount = frameCount < 1 ? 1 : frameCount;
  return (frameCount + 11) / 12;
}

}  // namespace lumenrender
