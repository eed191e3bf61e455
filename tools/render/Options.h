// Command line of lumen_render.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumenrender {

struct Options {
  std::string plugin;                 // empty: the default plugin path
  int width = 640;
  int height = 360;
  bool sizeGiven = false;             // --size was on the command line
  int frames = 48;
  bool framesGiven = false;           // --frames was on the command line
  double fps = 30.0;
  double bpm = 120.0;
  std::vector<std::pair<std::string, std::string>> params;  // --param NAME=VALUE, in order
  std::string input;                  // empty: the built-in performer
  bool premultipliedInput = false;    // colour of input PNGs (default straight)
  std::string outDir = "out";
  std::string sheet;                  // empty: <outDir>/contact_sheet.png
  int every = 0;                      // 0: chosen so that about 12 frames appear
  bool alpha = false;                 // write straight RGBA instead of RGB over black
  bool quiet = false;                 // no progress line
  bool describe = false;              // print the plugin's identity and parameters and exit
  bool help = false;
};

// Parses argv[1..]. False with a message in *error for unknown options,
// missing or malformed values and out-of-range numbers.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// The usage text, with the default plugin path filled in.
std::string Usage(const std::string& defaultPlugin);

// The contact-sheet step: --every when given, else the smallest step that
// puts at most 12 frames on the sheet.
int ContactSheetStep(const Options& options, int frameCount);

// Case-insensitive comparison that treats '_' and ' ' as the same character,
// so "render scale" matches both "Render_Scale" and "Render Scale".
bool SameName(const std::string& a, const std::string& b);

}  // namespace lumenrender
