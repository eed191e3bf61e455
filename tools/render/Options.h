// Command line of lumen_render (parsed with CLI11).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumenrender {

// Exit codes, stable for scripts (listed in --help).
enum ExitCode {
  kExitOk = 0,
  kExitRenderFailure = 1,  // the plugin or the GL context failed
  kExitUsage = 2,          // bad command line: options, parameters, keyframes, output type
  kExitInput = 3,          // the input cannot be read or gives no frames
  kExitOutput = 4,         // the output cannot be written
  kExitInterrupted = 130,  // stopped by SIGINT (Ctrl-C); SIGTERM gives 143
};

struct Options {
  std::string plugin;  // empty: the default plugin path
  int width = 640;
  int height = 360;
  bool sizeGiven = false;  // --size was on the command line
  int frames = 48;
  bool framesGiven = false;  // --frames was on the command line
  double fps = 30.0;
  bool fpsGiven = false;  // --fps was on the command line
  double bpm = 120.0;
  std::vector<std::pair<std::string, std::string>> params;  // --param NAME=VALUE, in order
  std::string input;                                        // empty: the built-in performer
  bool premultipliedInput = false;  // colour of input PNGs (default straight)
  double start = 0;                 // --start seconds of the input skipped
  double duration = 0;              // --duration seconds rendered at most
  bool durationGiven = false;
  int loop = 1;  // passes through the input; 0: until --frames or --duration
  bool loopGiven = false;
  std::string output;                       // --output FILE: a clip or a PNG sequence
  std::string codec;                        // --codec: another codec for the output's extension
  unsigned char background[3] = {0, 0, 0};  // --background: what outputs without alpha lie on
  std::string outDir = "out";
  bool outDirGiven = false;  // --out was on the command line
  std::string sheet;         // empty: <outDir>/contact_sheet.png (when PNG frames are written)
  int every = 0;             // 0: chosen so that about 12 frames appear
  bool alpha = false;        // write straight RGBA instead of RGB over black
  bool quiet = false;        // no progress line and no summary
  bool verbose = false;      // FFmpeg's own messages too
  bool describe = false;     // print the plugin's identity and parameters and exit
  bool listParams = false;   // print the parameters only and exit
  bool help = false;
};

// Parses argv[1..]. False with a one-line message in *error for unknown
// options, missing or malformed values and out-of-range numbers. --help sets
// options->help and succeeds.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// The --help text: options, examples and exit codes, with the default plugin
// path filled in.
std::string Usage(const std::string& defaultPlugin);

// PNG frames go to --out DIR unless only --output was asked for.
bool WritesPngFrames(const Options& options);
// The contact sheet's path, or empty when there is none: --sheet, else
// DIR/contact_sheet.png beside PNG frames.
std::string ContactSheetPath(const Options& options);

// The contact-sheet step: --every when given, else the smallest step that
// puts at most 12 frames on the sheet.
int ContactSheetStep(const Options& options, int frameCount);

// Case-insensitive comparison that treats '_' and ' ' as the same character,
// so "render scale" matches both "Render_Scale" and "Render Scale".
bool SameName(const std::string& a, const std::string& b);

}  // namespace lumenrender
