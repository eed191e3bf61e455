// Command line of lumen_play, and the command line that reopens a look.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "PanelModel.h"

namespace lumenplay {

enum class Background { Checker, Black };

// Something a run does at a given frame (0-based), before that frame is drawn.
struct ScheduledValue {  // --set-at FRAME:NAME=VALUE
  int frame = 0;
  std::string name;
  std::string value;
};
struct ScheduledKey {  // --press-at FRAME:KEY
  int frame = 0;
  std::string key;  // one of KeyNames()
};
struct ScheduledShot {  // --screenshot-at FRAME:FILE
  int frame = 0;
  std::string path;
};
struct ScheduledResize {  // --resize-at FRAME:WxH
  int frame = 0;
  int width = 0;
  int height = 0;
};

struct PlayOptions {
  std::string plugin;  // empty: the plugin built beside the tool
  std::string input;   // clip, PNG file, folder or pattern; empty: the performer
  bool premultipliedInput = false;
  bool camera = false;
  std::string cameraDevice = "/dev/video0";
  int width = 640;  // the picture area of the window, in pixels
  int height = 360;
  bool sizeGiven = false;
  bool panel = true;
  Background background = Background::Checker;
  std::vector<std::pair<std::string, std::string>> params;  // --param NAME=VALUE, in order
  double bpm = 120;
  double timeScale = 1;
  bool paused = false;
  double fps = 60;  // fixed-step rate and the performer's frame rate
  bool fixedStep = false;
  int frames = 0;          // 0: until the window is closed
  std::string screenshot;  // written after the last frame
  std::string recordPath;  // where the record button writes; empty: a name with the date
  bool recordFromStart = false;
  std::vector<ScheduledValue> setAt;
  std::vector<ScheduledKey> pressAt;
  std::vector<ScheduledShot> screenshotAt;
  std::vector<ScheduledResize> resizeAt;
  bool check = false;
  bool listPanel = false;
  bool fullscreen = false;
  bool vsync = true;
};

enum class ParseResult { Run, Help, Error };

// Parses argv[1..]. Help: *message holds the usage text. Error: *message
// holds one line naming the flag and the reason.
ParseResult ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options,
                             std::string* message);

// Pieces of the flags, exposed for the tests. Each answers false for
// malformed text.
bool ParseSize(const std::string& text, int* width, int* height);
bool ParseAssignment(const std::string& text, std::string* name, std::string* value);  // NAME=VALUE
bool ParseFramePrefix(const std::string& text, int* frame, std::string* rest);         // FRAME:REST

// Keys a run can press (--press-at): "space", "f", "s", "r", "tab".
const std::vector<std::string>& KeyNames();

// The flags that reopen what is on screen: --param for every value that
// differs from its default, --bpm, --time-scale, --paused and --background
// when they differ from the defaults. `values` holds one value per model
// parameter.
std::vector<std::string> LookArguments(const PanelModel& model, const std::vector<float>& values,
                                       double bpm, double timeScale, bool paused,
                                       Background background);

// Joins arguments into one line a POSIX shell reads back as the same words.
std::string ShellLine(const std::vector<std::string>& arguments);

}  // namespace lumenplay
