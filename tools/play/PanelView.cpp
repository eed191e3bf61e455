/*
 * Draws the player's fixed ImGui window: a status block with timing, transport and action buttons,
 * then a three-column table with one row per visible parameter. Nothing is applied here. Each
 * widget the user changes appends to, or sets a field of, the PanelRequests value that DrawPanel
 * returns, and the caller acts on it. The model and the reported values are matched by position,
 * so reported[i] must describe model.parameters[i], and value requests carry that position back.
 */
#include "PanelView.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace lumenplay {

namespace {

// ImGui reads a slider's text as a printf format; the plugin's display text
// is shown as it is.
std::string AsFormat(const std::string& text) {
  // Doubles each '%' so that a display text such as "50%" reaches ImGui as "50%%" and prints as
  // written instead of being read as a conversion.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  // An empty display text becomes a single space rather than an empty format.
  return out.empty() ? std::string(" ") : out;
}

// IsItemHovered refers to the last widget submitted, so this must be called straight after the
// value widget of the row.
void Tooltip(const PanelParameter& p, const ReportedParameter& r) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::Text("%s (%s, parameter %u)", p.displayName.c_str(), p.name.c_str(), p.index);
  if (p.control == Control::Combo) {
    // Combos show the number together with its label, so both the raw value and the option it maps
    // to are visible.
    ImGui::Text("value %g = %s, default %s", r.value, TextForValue(p, r.value).c_str(),
                TextForValue(p, p.defaultValue).c_str());
  } else if (p.control != Control::ReadOnly) {
    ImGui::Text("value %g, range %g .. %g, default %g", r.value, p.min, p.max, p.defaultValue);
  }
  ImGui::TextDisabled("right-click resets; ctrl-click a slider to type a value");
  ImGui::EndTooltip();
}

void DrawStatus(const PanelStatus& s, PanelRequests* req) {
  // One line of timing; the plot of recent frames on hover.
  if (s.pluginGpuMs >= 0) {
    // The plugin's share of the frame: with frameMs 16 and pluginGpuMs 4 this shows 25%. A zero
    // frame time gives 0 instead of a division by zero.
    const double share = s.frameMs > 0 ? 100.0 * s.pluginGpuMs / s.frameMs : 0;
    ImGui::Text("%.1f ms/frame, plugin %.1f ms GPU (%.0f%%)", s.frameMs, s.pluginGpuMs, share);
  } else {
    ImGui::Text("%.1f ms/frame, plugin %.1f ms CPU", s.frameMs, s.pluginCpuMs);
  }
  // Refers to whichever timing line was just drawn, so hovering it opens the details.
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::Text("input: %s", s.inputName.c_str());
    ImGui::Text("plugin's process call: %.2f ms CPU, %.2f ms GPU", s.pluginCpuMs, s.pluginGpuMs);
    // ImGui treats a scale_max of FLT_MAX as auto-fit, so the plot's upper bound follows the data.
    if (s.frameHistoryCount > 1)
      ImGui::PlotLines("##frametimes", s.frameHistory, s.frameHistoryCount, 0, "frame ms", 0.0f,
                       FLT_MAX, ImVec2(260, 60));
    ImGui::EndTooltip();
  }

  // The checkbox edits a local copy, because the status is read-only; the change leaves only as a
  // toggle request.
  bool paused = s.paused;
  if (ImGui::Checkbox("Pause", &paused)) req->togglePause = true;
  ImGui::SameLine();
  float scale = static_cast<float>(s.timeScale);
  ImGui::SetNextItemWidth(-64);
  if (ImGui::SliderFloat("##timescale", &scale, 0.0f, 4.0f, "time x%.2f")) req->timeScale = scale;
  // Right-clicking the speed slider asks for normal speed, 1.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) req->timeScale = 1.0;
  ImGui::SameLine();
  ImGui::Text("%.1f s", s.hostTime);

  double bpm = s.bpm;
  ImGui::SetNextItemWidth(84);
  // With EnterReturnsTrue, typing alone sends nothing; the tempo is requested only when Enter is
  // pressed.
  if (ImGui::InputDouble("##bpm", &bpm, 0.0, 0.0, "%.1f bpm", ImGuiInputTextFlags_EnterReturnsTrue))
    req->bpm = bpm;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("tempo; type a value and press Enter, or tap");
  ImGui::SameLine();
  if (ImGui::Button("Tap")) req->tap = true;
  ImGui::SameLine();
  char bar[32];
  // The beat number comes from the bar phase: a phase of 0.6 gives 0.6 × 4 = 2.4, truncated to 2,
  // plus 1, which is beat 3.
  std::snprintf(bar, sizeof bar, "beat %d", static_cast<int>(s.barPhase * 4) + 1);
  ImGui::ProgressBar(static_cast<float>(s.barPhase), ImVec2(-1, 0), bar);

  if (ImGui::Button("Re-create")) req->recreate = true;
  ImGui::SameLine();
  if (ImGui::Button("Shot")) req->screenshot = true;
  ImGui::SameLine();
  // The disabled block wraps only the Record/Stop button.
  if (!s.canRecord) ImGui::BeginDisabled();
  if (ImGui::Button(s.recording ? "Stop" : "Record")) req->toggleRecord = true;
  if (!s.canRecord) ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Reset all")) req->resetAll = true;
  ImGui::SameLine();
  if (ImGui::Button("Look")) req->printLook = true;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("print the flags that reopen this look (and copy them)");

  if (!s.violation.empty())
    ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.3f, 1.0f), "check: %d violation(s); first %s",
                       s.violations, s.violation.c_str());
  if (!s.message.empty()) ImGui::TextDisabled("%s", s.message.c_str());
}

void DrawParameter(const PanelParameter& p, size_t position, const ReportedParameter& r,
                   PanelRequests* req) {
  // The model position is pushed as the ID scope, so the "##v" widgets of different rows do not
  // collide.
  ImGui::PushID(static_cast<int>(position));
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(p.displayName.c_str());

  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-FLT_MIN);
  switch (p.control) {
    case Control::Slider: {
      float v = r.value;
      // The format is the plugin's display text, not a numeric format, so NoRoundToFormat keeps
      // the dragged value from being rounded to it.
      if (ImGui::SliderFloat("##v", &v, p.min, p.max, AsFormat(r.display).c_str(),
                             ImGuiSliderFlags_NoRoundToFormat))
        req->values.emplace_back(position, v);
      break;
    }
    case Control::IntSlider: {
      // The reported float is rounded to the nearest integer. The bounds are pulled inward to
      // whole numbers, so a range of 0.5..4.7 gives 1..4.
      int v = static_cast<int>(std::lround(r.value));
      if (ImGui::SliderInt("##v", &v, static_cast<int>(std::ceil(p.min)),
                           static_cast<int>(std::floor(p.max)), AsFormat(r.display).c_str()))
        req->values.emplace_back(position, static_cast<float>(v));
      break;
    }
    case Control::Combo: {
      // OptionIndex picks the nearest label, so a value lying between option values still shows
      // one label.
      const int current = OptionIndex(p, r.value);
      if (ImGui::BeginCombo("##v", p.labels[static_cast<size_t>(current)].c_str())) {
        for (size_t e = 0; e < p.labels.size(); ++e) {
          if (ImGui::Selectable(p.labels[e].c_str(), static_cast<int>(e) == current))
            req->values.emplace_back(position, p.labelValues[e]);
        }
        ImGui::EndCombo();
      }
      break;
    }
    case Control::Toggle: {
      // Any value of 0.5 or more counts as on.
      bool on = r.value >= 0.5f;
      if (ImGui::Checkbox("##v", &on)) req->values.emplace_back(position, on ? 1.0f : 0.0f);
      ImGui::SameLine();
      ImGui::TextUnformatted(r.display.c_str());
      break;
    }
    case Control::Trigger:
      // Triggers go to their own list, not to values, so the player can fire them rather than
      // store them.
      if (ImGui::Button(p.displayName.c_str())) req->triggers.push_back(position);
      break;
    case Control::ReadOnly:
      ImGui::TextDisabled("%s", r.display.c_str());
      break;
  }
  // The reset gestures apply only to controls that hold a value.
  const bool editable = p.control != Control::ReadOnly && p.control != Control::Trigger;
  // IsItemClicked looks at the last item drawn in the value column.
  if (editable && ImGui::IsItemClicked(ImGuiMouseButton_Right))
    req->values.emplace_back(position, p.defaultValue);
  Tooltip(p, r);

  ImGui::TableSetColumnIndex(2);
  if (editable) {
    // Comparing texts rather than floats counts values that print the same as the default as being
    // at the default.
    const bool atDefault = TextForValue(p, r.value) == TextForValue(p, p.defaultValue);
    if (atDefault) ImGui::BeginDisabled();
    if (ImGui::SmallButton("def")) req->values.emplace_back(position, p.defaultValue);
    if (atDefault) ImGui::EndDisabled();
  }
  ImGui::PopID();
}

}  // namespace

PanelRequests DrawPanel(const PanelModel& model, const std::vector<ReportedParameter>& reported,
                        const PanelStatus& status, float x, float y, float width, float height) {
  PanelRequests req;
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  // The "###panel" suffix keeps the window ID fixed when the plugin name, which is shown as the
  // title, changes.
  const std::string title =
      (model.pluginName.empty() ? std::string("plugin") : model.pluginName) + "###panel";
  ImGui::Begin(title.c_str(), nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  DrawStatus(status, &req);
  ImGui::Separator();

  if (ImGui::BeginTable("parameters", 3, ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, 96.0f);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("reset", ImGuiTableColumnFlags_WidthFixed, 26.0f);
    // A header row is written whenever the group differs from that of the previous visible
    // parameter. Starting empty means ungrouped parameters at the top get no header, and a group
    // that appears again later gets a second header.
    std::string group;
    // Stops at the shorter of the two vectors.
    for (size_t i = 0; i < model.parameters.size() && i < reported.size(); ++i) {
      const PanelParameter& p = model.parameters[i];
      if (!p.visible) continue;
      if (p.group != group) {
        group = p.group;
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextDisabled("%s", group.c_str());
      }
      // Passes i, the model position, even though hidden parameters are skipped, so request
      // positions index the model directly.
      DrawParameter(p, i, reported[i], &req);
    }
    ImGui::EndTable();
  }
  ImGui::End();
  return req;
}

}  // namespace lumenplay
