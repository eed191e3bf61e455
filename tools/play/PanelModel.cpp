/*
 * Builds the panel's view of a plugin's parameters from the plugin's answers, and converts between
 * parameter values and text. ReadPanelModel queries the plugin once for each parameter, picks a
 * control from its type, and fills in labels, defaults and ranges. The lookup, parsing, formatting
 * and clamping helpers then work only from that model, without asking the plugin again. Names
 * match ignoring case and treating underscores as spaces.
 */
#include "PanelModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/PluginLibrary.h"

namespace lumenplay {

namespace ff = ffglhost::ff;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts only a whole string that strtod reads as a finite number. Leading spaces (which strtod
// would skip), trailing text such as "1x", and "inf" or "nan" are refused.
bool ParseNumber(const std::string& text, double* value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Tries 6 to 9 significant digits and keeps the first text that reads back as the same float. Nine
// digits always round-trip a float, so 0.1f prints as 0.1 rather than 0.100000001.
std::string ShortestFloatText(float value) {
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string RangeText(const PanelParameter& p) {
  return ShortestFloatText(p.min) + ".." + ShortestFloatText(p.max);
}

const char* ControlName(Control control) {
  switch (control) {
    case Control::Slider:
      return "slider";
    case Control::IntSlider:
      return "integer";
    case Control::Combo:
      return "combo";
    case Control::Toggle:
      return "toggle";
    case Control::Trigger:
      return "trigger";
    case Control::ReadOnly:
      return "read-only";
  }
  return "?";
}

}  // namespace

// Maps the plugin's parameter type to a panel control. Any type not listed, including unknown
// ones, gets a slider.
Control ControlForType(uint32_t type) {
  switch (type) {
    case ff::kTypeBoolean:
      return Control::Toggle;
    case ff::kTypeEvent:
      return Control::Trigger;
    case ff::kTypeOption:
      return Control::Combo;
    case ff::kTypeInteger:
      return Control::IntSlider;
    case ff::kTypeBuffer:
    case ff::kTypeFile:
    case ff::kTypeText:
      return Control::ReadOnly;
    default:
      return Control::Slider;  // standard, colours, positions, hue/saturation/brightness/alpha
  }
}

bool ReadPanelModel(ffglhost::PluginLibrary& plugin, PanelModel* model, std::string* error) {
  *model = PanelModel{};
  // Without info, the name, id and type keep their default values.
  if (const auto info = plugin.GetInfo()) {
    model->pluginName = info->Name();
    model->pluginId = info->Id();
    model->pluginType = info->record.PluginType;
  }
  const uint32_t count = plugin.NumParameters();
  // Far more parameters than any host shows points at a broken answer.
  if (count == ff::kFail || count > 4096) {
    *error = "the plugin does not report its parameters";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    PanelParameter p;
    p.index = i;
    // A missing name falls back to "#" plus the index, for example "#3". An empty display name
    // falls back to the name.
    p.name = plugin.ParameterName(i).value_or("#" + std::to_string(i));
    p.displayName = plugin.ParameterDisplayName(i).value_or("");
    if (p.displayName.empty()) p.displayName = p.name;
    p.group = plugin.ParameterGroup(i).value_or("");
    p.type = plugin.ParameterType(i);
    p.control = ControlForType(p.type);
    // Any nonzero visibility answer counts as visible.
    p.visible = plugin.ParameterVisibility(i) != 0;
    // A text-like parameter answers its default as a pointer, not float bits.
    if (p.control != Control::ReadOnly) p.defaultValue = plugin.ParameterDefault(i).value_or(0.0f);

    if (p.control == Control::Combo) {
      // Labels and values are read in pairs, so labels[e] and labelValues[e] correspond. A failed
      // count reads none, and at most 4096 are read.
      const uint32_t elements = plugin.NumParameterElements(i);
      for (uint32_t e = 0; elements != ff::kFail && e < elements && e < 4096; ++e) {
        // A missing label falls back to its index as text, and a missing value to the index
        // itself. For example, element 2 becomes "2" with value 2.
        p.labels.push_back(plugin.ParameterElementName(i, e).value_or(std::to_string(e)));
        p.labelValues.push_back(plugin.ParameterElementValue(i, e).value_or(static_cast<float>(e)));
      }
      if (p.labels.empty()) p.control = Control::Slider;  // an option without labels: a plain value
    }
    // A range is kept only when both ends are finite and min is below max; otherwise min, max and
    // hasRange keep their defaults.
    if (const auto range = plugin.GetRange(i); range && std::isfinite(range->min) &&
                                               std::isfinite(range->max) &&
                                               range->min < range->max) {
      p.min = range->min;
      p.max = range->max;
      p.hasRange = true;
    }
    model->parameters.push_back(std::move(p));
  }
  return true;
}

// Matches ignoring case, with '_' and ' ' treated as equal, so "Blur_Amount" matches "blur
// amount". The lengths must be equal, so no other difference in spacing is forgiven.
bool SameParameterName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
    char y = static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (x == '_') x = ' ';
    if (y == '_') y = ' ';
    if (x != y) return false;
  }
  return true;
}

// The first parameter, in index order, whose name or display name matches is returned.
const PanelParameter* FindParameter(const PanelModel& model, const std::string& name) {
  for (const PanelParameter& p : model.parameters)
    if (SameParameterName(p.name, name) || SameParameterName(p.displayName, name)) return &p;
  return nullptr;
}

bool ValueFromText(const PanelParameter& p, const std::string& text, float* value,
                   std::string* error) {
  // `who` quotes the parameter and the text for the error messages below.
  const std::string who = "parameter " + p.name + ": '" + text + "'";
  double number = 0;
  switch (p.control) {
    case Control::Combo: {
      // Labels are tried before numbers, so a label spelled "2" wins over element index 2.
      for (size_t e = 0; e < p.labels.size(); ++e) {
        if (SameParameterName(p.labels[e], text)) {
          *value = p.labelValues[e];
          return true;
        }
      }
      // A number is taken as an element index, not a value. "1" picks labelValues[1], while 1.5,
      // -1, or anything past the last label is refused.
      if (ParseNumber(text, &number) && number >= 0 && number < p.labels.size() &&
          std::floor(number) == number) {
        *value = p.labelValues[static_cast<size_t>(number)];
        return true;
      }
      std::string labels;
      for (const std::string& l : p.labels) labels += (labels.empty() ? "" : ", ") + l;
      *error = who + " is not one of its options (" + labels + ")";
      return false;
    }
    case Control::Toggle:
    case Control::Trigger: {
      const std::string v = Lower(text);
      // Words are matched after lowercasing, so "ON" and "Yes" count. Anything else, such as "2",
      // is refused.
      if (v == "1" || v == "on" || v == "true" || v == "yes") {
        *value = 1;
        return true;
      }
      if (v == "0" || v == "off" || v == "false" || v == "no") {
        *value = 0;
        return true;
      }
      *error = who + " is not on/off";
      return false;
    }
    case Control::ReadOnly:
      *error =
          "parameter " + p.name + " is a text, file or buffer parameter; it cannot be set here";
      return false;
    case Control::IntSlider:
    case Control::Slider:
      if (!ParseNumber(text, &number)) {
        *error = who + " is not a number";
        return false;
      }
      // Compared as the float the plugin receives: "0.1" is the range's 0.1f.
      if (static_cast<float>(number) < p.min || static_cast<float>(number) > p.max) {
        *error = who + " is outside its range " + RangeText(p);
        return false;
      }
      // The whole-number check uses the parsed double, so "3.0" passes and "3.5" fails.
      if (p.control == Control::IntSlider && std::floor(number) != number) {
        *error = who + " is not a whole number";
        return false;
      }
      *value = static_cast<float>(number);
      return true;
  }
  return false;
}

std::string TextForValue(const PanelParameter& p, float value) {
  switch (p.control) {
    case Control::Combo:
      // A combo shows the label whose value is nearest. A combo with no labels shows the plain
      // number.
      return p.labels.empty() ? ShortestFloatText(value)
                              : p.labels[static_cast<size_t>(OptionIndex(p, value))];
    case Control::Toggle:
    case Control::Trigger:
      // Any value at or above 0.5 reads as on.
      return value >= 0.5f ? "on" : "off";
    default:
      return ShortestFloatText(value);
  }
}

// The nearest label value wins, the earliest one on ties. With values 0, 10 and 20, a value of 14
// picks index 1. An empty list returns 0.
int OptionIndex(const PanelParameter& p, float value) {
  int best = 0;
  for (size_t e = 1; e < p.labelValues.size(); ++e)
    if (std::fabs(p.labelValues[e] - value) < std::fabs(p.labelValues[best] - value))
      best = static_cast<int>(e);
  return best;
}

float ClampToRange(const PanelParameter& p, float value) {
  // A non-finite value falls back to the default. Integer sliders round after clamping, so 7.6 in
  // 0..10 becomes 8.
  if (!std::isfinite(value)) return p.defaultValue;
  value = std::clamp(value, p.min, p.max);
  if (p.control == Control::IntSlider) value = std::round(value);
  return value;
}

// Writes a header line, then one line per parameter: index, name, quoted display name, control,
// and a detail (labels, range or type), plus group and hidden marks when they apply. Each line is
// cut at 511 characters by snprintf.
std::string DescribePanel(const PanelModel& model) {
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%s (%s): %zu parameters\n", model.pluginName.c_str(),
                model.pluginId.c_str(), model.parameters.size());
  out += line;
  for (const PanelParameter& p : model.parameters) {
    std::string detail;
    if (p.control == Control::Combo) {
      for (size_t e = 0; e < p.labels.size(); ++e) detail += (e ? " | " : "") + p.labels[e];
      detail += "; default " + TextForValue(p, p.defaultValue);
    } else if (p.control == Control::ReadOnly) {
      detail = "type " + std::to_string(p.type);
    } else {
      detail = RangeText(p) + "; default " + TextForValue(p, p.defaultValue);
    }
    // The group text is a temporary built in the argument list. It lives until the end of this
    // statement, so its c_str stays valid during the call.
    std::snprintf(line, sizeof line, "%3u  %-16s  %-22s  %-9s  %s%s%s\n", p.index, p.name.c_str(),
                  ("\"" + p.displayName + "\"").c_str(), ControlName(p.control), detail.c_str(),
                  p.group.empty() ? "" : ("; group " + p.group).c_str(),
                  p.visible ? "" : "; hidden");
    out += line;
  }
  return out;
}

}  // namespace lumenplay
