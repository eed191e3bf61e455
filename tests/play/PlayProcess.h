// Running lumen_play (and the render tool) from the tests: a program started
// without a shell, with a time limit, its output collected; and a virtual X
// server for the player's window, since test machines have no display.
#pragma once

#include <string>
#include <vector>

namespace playtest {

struct RunResult {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, if any
  bool timedOut = false;
  std::string out;               // standard output
  std::string err;               // standard error
  std::string Describe() const;  // exit status and both outputs, for failure messages
};

// Runs argv[0] with the arguments, the environment of the tests plus
// `environment` ("NAME=value" entries, which win), in `folder` (empty: the
// tests' own), and kills it after `timeoutSeconds`.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int timeoutSeconds,
                     const std::string& folder = "");

// An Xvfb server on a display number it picks itself, ended when the object
// goes. Start() answers false with the reason when Xvfb cannot start.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Start(std::string* error);
  const std::string& Name() const { return name_; }  // e.g. ":3"

 private:
  int pid_ = -1;
  std::string name_;
};

// Lines of a text without the empty ones.
std::vector<std::string> Lines(const std::string& text);

}  // namespace playtest
