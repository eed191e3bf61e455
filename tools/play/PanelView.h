// Draws the parameter panel with Dear ImGui from the panel model and what the
// plugin reports, and hands back what the user asked for. It calls neither
// the plugin nor GL itself; the player applies the requests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PanelModel.h"

namespace lumenplay {

// What the panel shows besides the parameters.
struct PanelStatus {
  std::string inputName;
  double frameMs = 0;                   // mean wall time per frame
  double pluginGpuMs = -1;              // the plugin's process call on the GPU; -1 unknown
  double pluginCpuMs = 0;               // ... and on the CPU
  const float* frameHistory = nullptr;  // recent frame times in ms, oldest first
  int frameHistoryCount = 0;
  double hostTime = 0;
  double timeScale = 1;
  bool paused = false;
  double bpm = 120;
  double barPhase = 0;
  int tapsInSeries = 0;
  bool recording = false;
  bool canRecord = false;
  std::string message;    // last screenshot, recording or error note
  std::string violation;  // first --check violation
  int violations = 0;
};

// What the plugin reports for each parameter of the model.
struct ReportedParameter {
  float value = 0;
  std::string display;
};

struct PanelRequests {
  std::vector<std::pair<size_t, float>> values;  // parameter (model position), new value
  std::vector<size_t> triggers;
  bool resetAll = false;
  bool togglePause = false;
  std::optional<double> timeScale;
  std::optional<double> bpm;
  bool tap = false;
  bool recreate = false;
  bool screenshot = false;
  bool toggleRecord = false;
  bool printLook = false;
};

// Builds the panel as one ImGui window filling the given area (ImGui
// coordinates); call between ImGui::NewFrame and ImGui::Render.
PanelRequests DrawPanel(const PanelModel& model, const std::vector<ReportedParameter>& reported,
                        const PanelStatus& status, float x, float y, float width, float height);

}  // namespace lumenplay
