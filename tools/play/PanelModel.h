// The parameter panel as data: one entry per parameter the plugin reports,
// with the control that fits its type. Built only from the prototype's
// answers (names, display names, types, ranges, option labels), so any FFGL
// 2.x effect gets its own panel; no GL context is needed to build it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ffglhost {
class PluginLibrary;
}

namespace lumenplay {

enum class Control {
  Slider,     // ranged float (standard, colour, position, hue, ...)
  IntSlider,  // integer parameter, whole steps over its range
  Combo,      // option parameter: one of its labels
  Toggle,     // boolean
  Trigger,    // event: 1 for one frame, then 0
  ReadOnly,   // text, file, buffer: shown, not edited here
};

struct PanelParameter {
  uint32_t index = 0;
  std::string name;         // as parameter name answers (at most 16 characters)
  std::string displayName;  // display name, or the name when there is none
  std::string group;        // empty when the plugin reports none
  uint32_t type = 0;        // FFGL parameter type code
  Control control = Control::Slider;
  float defaultValue = 0;
  float min = 0;  // the plugin's range; 0..1 when it answers none
  float max = 1;
  bool hasRange = false;            // the plugin answered get range
  std::vector<std::string> labels;  // Combo: the option labels, in order
  std::vector<float> labelValues;   // Combo: the value each label stands for
  bool visible = true;
};

struct PanelModel {
  std::string pluginName;
  std::string pluginId;
  uint32_t pluginType = 0;  // 0 effect, 1 source, 2 mixer
  std::vector<PanelParameter> parameters;
};

// Reads the panel from the plugin's prototype (initialised, no instance).
// False with a reason when the plugin does not report its parameters.
bool ReadPanelModel(ffglhost::PluginLibrary& plugin, PanelModel* model, std::string* error);

// Control for an FFGL parameter type code.
Control ControlForType(uint32_t type);

// Case-insensitive match that treats '_' and ' ' alike, so "motion sens"
// finds both "Motion_Sens" and "Motion Sens".
bool SameParameterName(const std::string& a, const std::string& b);

// The parameter called `name` (by name or display name), or null.
const PanelParameter* FindParameter(const PanelModel& model, const std::string& name);

// The value a command-line text stands for: a label (or its index) for a
// combo, on/off/true/false/1/0 for a toggle or trigger, a number inside the
// range for sliders (an integer for IntSlider). False with a one-line reason.
bool ValueFromText(const PanelParameter& parameter, const std::string& text, float* value,
                   std::string* error);

// The text ValueFromText reads back as the same value: the label for a combo,
// on/off for a toggle, otherwise the shortest number that parses back to the
// same float.
std::string TextForValue(const PanelParameter& parameter, float value);

// The label whose value is nearest to `value` (0 when there are none).
int OptionIndex(const PanelParameter& parameter, float value);

// Keeps a slider value inside the range; whole steps for IntSlider.
float ClampToRange(const PanelParameter& parameter, float value);

// One line per parameter: index, name, display name, control, range or
// labels, default. What --list-panel prints.
std::string DescribePanel(const PanelModel& model);

}  // namespace lumenplay
