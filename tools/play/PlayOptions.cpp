/*
 * Turns lumen_play's command line into a PlayOptions through CLI11, then checks and splits the
 * flags that CLI11 leaves as plain strings: size, background, NAME=VALUE and the FRAME:...
 * schedules. Small parsers do this splitting and are exposed for tests. The file also works the
 * other way round: LookArguments rebuilds the flags for the current parameter values and transport
 * settings, and ShellLine quotes them into one line for a POSIX shell. ParsePlayOptions returns at
 * the first bad flag with a single message, and the options it had already filled stay as they
 * are.
 */
#include "PlayOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumenplay {

namespace {

// Only digits are accepted, at most nine of them, so atoi cannot overflow int (999999999 is below
// 2^31). With no sign allowed, "-5" and "+5" both fail.
bool ParseInt(const std::string& text, int* value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::atoi(text.c_str());
  return true;
}

// kMaxSide is the upper limit for each side of the picture area; kMaxFrame caps frame numbers in
// --frames and the FRAME: prefixes.
constexpr int kMaxSide = 16384;
constexpr int kMaxFrame = 100000000;

}  // namespace

bool ParseSize(const std::string& text, int* width, int* height) {
  // The text splits at the first 'x' or 'X': "640x360" gives 640 and 360, while "640x360x2" fails
  // because "360x2" is not all digits.
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!ParseInt(text.substr(0, x), &w) || !ParseInt(text.substr(x + 1), &h)) return false;
  // Each side must be from 16 to kMaxSide inclusive; the outputs are left untouched on failure.
  if (w < 16 || h < 16 || w > kMaxSide || h > kMaxSide) return false;
  *width = w;
  *height = h;
  return true;
}

bool ParseAssignment(const std::string& text, std::string* name, std::string* value) {
  // The split is at the first '=', so the value may itself contain '='. "A=b=c" gives the name A
  // and the value "b=c". An empty name or value is rejected.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  *name = text.substr(0, eq);
  *value = text.substr(eq + 1);
  return true;
}

bool ParseFramePrefix(const std::string& text, int* frame, std::string* rest) {
  const size_t colon = text.find(':');
  // The split is at the first colon, so the rest may contain colons. "30:out/a:b.png" gives frame
  // 30 and the path "out/a:b.png". Frame 0 is allowed.
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  int f = 0;
  if (!ParseInt(text.substr(0, colon), &f) || f > kMaxFrame) return false;
  *frame = f;
  *rest = text.substr(colon + 1);
  return true;
}

const std::vector<std::string>& KeyNames() {
  // A function-local static, built once on first call; these lowercase names are what --press-at
  // is checked against.
  static const std::vector<std::string> names = {"space", "f", "s", "r", "tab"};
  return names;
}

ParseResult ParsePlayOptions(int argc, const char* const* argv, PlayOptions* o,
                             std::string* message) {
  CLI::App app{
      "Plays an FFGL effect plugin live in a window, with a panel of its parameters.\n"
      "Keys: space pauses, F full screen, S screenshot, R re-creates the instance,\n"
      "Tab shows or hides the panel, Escape leaves full screen or closes the window.\n\n"
      "Examples:\n"
      "  lumen_play\n"
      "  lumen_play --input clip.mov --param Reach=0.9 --param Material=Water --bpm 128\n"
      "  lumen_play --camera /dev/video0\n"
      "  lumen_play --fixed-step --fps 30 --frames 90 --screenshot shot.png\n",
      "lumen_play"};
  app.get_formatter()->column_width(34);

  // The background is read as text and mapped to the enum after parsing, so that an unknown word
  // gives this tool's own message.
  std::string size, background = "checker";
  std::vector<std::string> params, setAt, pressAt, shotsAt, resizeAt;
  app.add_option("--plugin", o->plugin,
                 "FFGL effect plugin to play (default: the one built beside this tool)");
  app.add_option(
      "--input", o->input,
      "clip, PNG file, folder of PNGs or printf pattern; loops (default: the built-in performer)");
  app.add_flag("--premultiplied", o->premultipliedInput,
               "input PNG colour is already premultiplied");
  auto* camera =
      app.add_option("--camera", o->cameraDevice, "play a camera (V4L2; default /dev/video0)")
          ->expected(0, 1);
  app.add_option("--size", size, "picture area WxH (default 640x360, or the clip's size)");
  // The '!' prefix makes CLI11 store false when the flag is given, so --no-panel turns panel off;
  // left out, panel keeps its default of true.
  app.add_flag("!--no-panel", o->panel, "start with the panel hidden (Tab shows it)");
  app.add_option("--background", background, "what shows through transparency: checker or black");
  app.add_option("--param", params,
                 "NAME=VALUE: a parameter value (a label for options); repeatable");
  app.add_option("--bpm", o->bpm, "tempo sent as beat information (default 120)")
      ->check(CLI::Range(20.0, 400.0));
  app.add_option("--time-scale", o->timeScale,
                 "host time runs this much faster than the wall clock")
      ->check(CLI::Range(0.0, 100.0));
  app.add_flag("--paused", o->paused, "start paused");
  app.add_option("--fps", o->fps, "frame rate of the fixed step and of the performer (default 60)")
      ->check(CLI::Range(1.0, 1000.0));
  app.add_flag("--fixed-step", o->fixedStep,
               "host time advances exactly 1/fps per frame (reproducible runs)");
  app.add_option("--frames", o->frames, "close after this many frames (default: run until closed)")
      ->check(CLI::Range(0, kMaxFrame));
  app.add_option("--screenshot", o->screenshot, "write the window as PNG after the last frame");
  app.add_option("--screenshot-at", shotsAt,
                 "FRAME:FILE: write the window at that frame; repeatable");
  app.add_option("--set-at", setAt,
                 "FRAME:NAME=VALUE: set a parameter before that frame; repeatable");
  app.add_option("--press-at", pressAt,
                 "FRAME:KEY: press space, f, s, r or tab before that frame; repeatable");
  app.add_option("--resize-at", resizeAt,
                 "FRAME:WxH: resize the picture area before that frame; repeatable");
  app.add_option("--record-to", o->recordPath,
                 "file the record button writes (default: a dated name)");
  app.add_flag("--record", o->recordFromStart, "record from the first frame");
  app.add_flag("--check", o->check,
               "check the GL context after every plugin call; report the first violation");
  app.add_flag("--list-panel", o->listPanel, "print the panel's parameters and exit");
  app.add_flag("--fullscreen", o->fullscreen, "start in full screen");
  app.add_flag("!--no-vsync", o->vsync, "draw as fast as possible");

  try {
    // CLI11 reports --help by throwing CallForHelp, which is caught before the general ParseError
    // so that help is not treated as an error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *message = app.help();
    return ParseResult::Help;
  } catch (const CLI::ParseError& e) {
    *message = e.what();
    return ParseResult::Error;
  }

  auto fail = [&](const std::string& text) {
    *message = text;
    return ParseResult::Error;
  };
  if (!size.empty()) {
    if (!ParseSize(size, &o->width, &o->height))
      return fail("--size: '" + size + "' is not WxH with sides from 16 to " +
                  std::to_string(kMaxSide));
    o->sizeGiven = true;
  }
  if (background == "checker") {
    o->background = Background::Checker;
  } else if (background == "black") {
    o->background = Background::Black;
  } else {
    return fail("--background: '" + background + "' is not checker or black");
  }
  // count() tells whether --camera was given at all, even with no value, and a bare --camera falls
  // back to the default device.
  o->camera = camera->count() > 0;
  if (o->camera && o->cameraDevice.empty()) o->cameraDevice = "/dev/video0";
  if (o->camera && !o->input.empty()) return fail("--camera and --input: choose one input");
  // --screenshot is taken after the last frame, so it needs a finite --frames; 0 means running
  // until closed.
  if (!o->screenshot.empty() && o->frames == 0)
    return fail("--screenshot: needs --frames (it is taken after the last frame)");
  for (const std::string& p : params) {
    std::string name, value;
    if (!ParseAssignment(p, &name, &value)) return fail("--param: '" + p + "' is not NAME=VALUE");
    o->params.emplace_back(name, value);
  }
  for (const std::string& s : setAt) {
    ScheduledValue v;
    std::string rest;
    if (!ParseFramePrefix(s, &v.frame, &rest) || !ParseAssignment(rest, &v.name, &v.value))
      return fail("--set-at: '" + s + "' is not FRAME:NAME=VALUE");
    o->setAt.push_back(v);
  }
  for (const std::string& s : pressAt) {
    ScheduledKey k;
    if (!ParseFramePrefix(s, &k.frame, &k.key))
      return fail("--press-at: '" + s + "' is not FRAME:KEY");
    // The key is lowercased before the lookup, so "Space" and "TAB" are accepted too.
    std::transform(k.key.begin(), k.key.end(), k.key.begin(), [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    const auto& keys = KeyNames();
    if (std::find(keys.begin(), keys.end(), k.key) == keys.end())
      return fail("--press-at: '" + k.key + "' is not one of space, f, s, r, tab");
    o->pressAt.push_back(k);
  }
  for (const std::string& s : shotsAt) {
    ScheduledShot shot;
    if (!ParseFramePrefix(s, &shot.frame, &shot.path))
      return fail("--screenshot-at: '" + s + "' is not FRAME:FILE");
    o->screenshotAt.push_back(shot);
  }
  for (const std::string& s : resizeAt) {
    ScheduledResize r;
    std::string rest;
    // Resizes obey the same limits as --size: sides from 16 to kMaxSide.
    if (!ParseFramePrefix(s, &r.frame, &rest) || !ParseSize(rest, &r.width, &r.height))
      return fail("--resize-at: '" + s + "' is not FRAME:WxH");
    o->resizeAt.push_back(r);
  }
  return ParseResult::Run;
}

std::vector<std::string> LookArguments(const PanelModel& model, const std::vector<float>& values,
                                       double bpm, double timeScale, bool paused,
                                       Background background) {
  std::vector<std::string> args;
  // Only parameters that have both a model entry and a value are considered.
  for (size_t i = 0; i < model.parameters.size() && i < values.size(); ++i) {
    const PanelParameter& p = model.parameters[i];
    // Read-only and trigger parameters hold no value a flag could restore.
    if (p.control == Control::ReadOnly || p.control == Control::Trigger) continue;
    const std::string text = TextForValue(p, values[i]);
    // Comparing texts leaves out any value that would print the same as its default, so the line
    // stays short.
    if (text == TextForValue(p, p.defaultValue)) continue;
    args.push_back("--param");
    args.push_back(p.name + "=" + text);
  }
  char number[32];
  // 120 and 1 are the flag defaults and are left out. %.6g keeps numbers short: 128 prints as
  // "128", 127.5 as "127.5".
  if (bpm != 120) {
    std::snprintf(number, sizeof number, "%.6g", bpm);
    args.push_back("--bpm");
    args.push_back(number);
  }
  if (timeScale != 1) {
    std::snprintf(number, sizeof number, "%.6g", timeScale);
    args.push_back("--time-scale");
    args.push_back(number);
  }
  if (paused) args.push_back("--paused");
  if (background == Background::Black) {
    args.push_back("--background");
    args.push_back("black");
  }
  return args;
}

std::string ShellLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line += ' ';
    // Words made only of letters, digits and these punctuation marks mean the same to the shell
    // unquoted. An empty word is never plain, so it becomes ''.
    const bool plain = !a.empty() && std::all_of(a.begin(), a.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) ||
             std::string("-_=.,:/+%@").find(c) != std::string::npos;
    });
    if (plain) {
      line += a;
      continue;
    }
    // Everything else is single-quoted. Inside, each ' becomes '\'' (close the quote, an escaped
    // quote, reopen), so "it's" is written as 'it'\''s'.
    line += '\'';
    for (char c : a) {
      if (c == '\'')
        line += "'\\''";
      else
        line += c;
    }
    line += '\'';
  }
  return line;
}

}  // namespace lumenplay
