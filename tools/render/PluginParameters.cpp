/*
 * Turns each --param NAME=VALUE into a ParameterTrack. It matches NAME against the names and
 * display names the plugin reports, then converts every value (one value, or each keyframe of a
 * list) according to the parameter's type. Option and boolean parameters give stepped tracks.
 * Other parameters are checked against the plugin's range, but that check only sets a warning. The
 * file also prints the plugin's identity, inputs and parameters, asking the plugin afresh on every
 * call.
 */
#include "PluginParameters.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Options.h"

namespace lumenrender {
namespace ff = ffglhost::ff;
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The whole text must be consumed and the result finite: " 2" passes because strtod skips leading
// blanks, but "2 ", "1.5x", "inf" and "nan" fail.
std::optional<double> ToNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Builds the list shown in the unknown-parameter error; a name the plugin cannot give appears as
// "?", and a failed count gives an empty list.
std::string ParameterList(ffglhost::PluginLibrary& plugin) {
  std::string list;
  const uint32_t n = plugin.NumParameters();
  for (uint32_t i = 0; n != ff::kFail && i < n; ++i) {
    const auto name = plugin.ParameterName(i, 64);
    if (!list.empty()) list += ", ";
    list += name ? *name : "?";
  }
  return list;
}

// The first index whose name or display name matches is returned, so a later parameter with the
// same name can never be found; nullopt also when the count fails.
std::optional<uint32_t> FindParameter(ffglhost::PluginLibrary& plugin, const std::string& name) {
  const uint32_t count = plugin.NumParameters();
  for (uint32_t i = 0; count != ff::kFail && i < count; ++i) {
    const auto pname = plugin.ParameterName(i, 64);
    const auto display = plugin.ParameterDisplayName(i);
    if ((pname && SameName(*pname, name)) || (display && SameName(*display, name))) return i;
  }
  return std::nullopt;
}

// Option labels as the plugin reports them, each with its value.
struct Label {
  std::string text;
  float value = 0;
};
// An element whose label or value the plugin cannot give becomes "?" or its own index as the
// value.
std::vector<Label> Labels(ffglhost::PluginLibrary& plugin, uint32_t index) {
  std::vector<Label> labels;
  const uint32_t elements = plugin.NumParameterElements(index);
  for (uint32_t e = 0; elements != ff::kFail && e < elements; ++e) {
    const auto label = plugin.ParameterElementName(index, e);
    const auto v = plugin.ParameterElementValue(index, e);
    labels.push_back({label ? *label : "?", v ? *v : static_cast<float>(e)});
  }
  return labels;
}

// One value of a parameter of the given type; false with a reason.
bool ValueOf(uint32_t type, const std::vector<Label>& labels, const std::string& text, float* out,
             std::string* reason) {
  // Labels are tried before indexes, so a label spelled "1" wins over element 1; `offered` gathers
  // every label for the error message.
  if (type == ff::kTypeOption) {
    std::string offered;
    for (const Label& l : labels) {
      if (SameName(l.text, text)) {
        *out = l.value;
        return true;
      }
      offered += (offered.empty() ? "" : ", ") + l.text;
    }
    // An element index also works.
    const auto number = ToNumber(text);
    // Only whole, in-range indexes count: with three labels "2" picks labels[2].value, while "2.5"
    // and "3" fail.
    if (number && *number >= 0 && *number < labels.size() && std::floor(*number) == *number) {
      *out = labels[static_cast<size_t>(*number)].value;
      return true;
    }
    *reason = "'" + text + "' is not one of its options (" + offered + ")";
    return false;
  }
  if (type == ff::kTypeBoolean) {
    const std::string v = Lower(text);
    // Case-insensitive after Lower: "ON", "Yes" and "TRUE" all give 1.
    if (v == "1" || v == "on" || v == "true" || v == "yes") {
      *out = 1;
      return true;
    }
    if (v == "0" || v == "off" || v == "false" || v == "no") {
      *out = 0;
      return true;
    }
    *reason = "'" + text + "' is not on/off";
    return false;
  }
  // Every other type takes any finite number; narrowing to float may round it.
  const auto number = ToNumber(text);
  if (!number) {
    *reason = "'" + text + "' is not a number";
    return false;
  }
  *out = static_cast<float>(*number);
  return true;
}

}  // namespace

bool ResolveParameter(ffglhost::PluginLibrary& plugin, const std::string& name,
                      const std::string& value, ParameterTrack* track, std::string* error,
                      std::string* warning) {
  // Every error starts with this prefix so the user sees which --param failed.
  const std::string what = "--param " + name + "=" + value + ": ";
  auto fail = [&](const std::string& reason) {
    if (error) *error = what + reason;
    return false;
  };
  if (plugin.NumParameters() == ff::kFail) return fail("the plugin does not report its parameters");
  const auto index = FindParameter(plugin, name);
  if (!index)
    return fail("the plugin has no parameter '" + name + "'; it has: " + ParameterList(plugin));
  const auto pname = plugin.ParameterName(*index, 64);
  const std::string realName = pname ? *pname : name;
  const uint32_t type = plugin.ParameterType(*index);
  const std::vector<Label> labels =
      type == ff::kTypeOption ? Labels(plugin, *index) : std::vector<Label>();

  // A label may itself hold a ':', so a whole label wins over a keyframe list.
  bool isLabel = false;
  // Only option parameters have labels, so for every other type isLabel stays false.
  for (const Label& l : labels) isLabel = isLabel || SameName(l.text, value);
  std::vector<KeyframeText> texts;
  std::string reason;
  // A value that is not a whole label and looks like a keyframe list is parsed as one; anything
  // else becomes a single key at time 0.
  if (!isLabel && IsKeyframeList(value)) {
    if (!ParseKeyframes(value, &texts, &reason)) return fail(reason);
  } else {
    texts.push_back({0.0, value});
  }

  std::vector<Keyframe> keys;
  for (const KeyframeText& t : texts) {
    Keyframe k;
    k.time = t.time;
    // The first value that does not convert fails the whole --param with that value's reason.
    if (!ValueOf(type, labels, t.value, &k.value, &reason)) return fail(reason);
    keys.push_back(k);
  }
  // Options and booleans cannot be meaningfully blended between keys, so their tracks are built
  // stepped and skip the range check.
  const bool stepped = type == ff::kTypeOption || type == ff::kTypeBoolean;
  // Cleared first so a warning left from an earlier call does not carry over.
  if (warning) warning->clear();
  if (warning && !stepped) {
    if (const auto range = plugin.GetRange(*index)) {
      const float lo = range->min, hi = range->max;
      for (const Keyframe& k : keys) {
        // Only the first key outside the range is reported, and it is kept as given: with range
        // 0..1 and keys 0.5, 1.4, -2 the warning names 1.4.
        if (k.value < lo || k.value > hi) {
          char text[160];
          std::snprintf(text, sizeof text, "%s = %g is outside its range %g..%g", realName.c_str(),
                        k.value, lo, hi);
          *warning = text;
          break;
        }
      }
    }
  }
  *track = ParameterTrack(*index, realName, std::move(keys), stepped);
  return true;
}

std::optional<float> StartValue(ffglhost::PluginLibrary& plugin,
                                const std::vector<ParameterTrack>& tracks,
                                const std::string& name) {
  // Starts from the plugin's default and lets every track for the same index override it in order,
  // so nullopt remains only when there is neither a default nor a track.
  const auto index = FindParameter(plugin, name);
  if (!index) return std::nullopt;
  std::optional<float> value = plugin.ParameterDefault(*index);
  for (const ParameterTrack& t : tracks)
    if (t.Index() == *index)
      value = t.ValueAt(0.0);  // the last --param wins, as the plugin sees it
  return value;
}

bool ListParameters(ffglhost::PluginLibrary& plugin, std::FILE* out) {
  const uint32_t count = plugin.NumParameters();
  if (count == ff::kFail) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const auto name = plugin.ParameterName(i, 64);
    const auto display = plugin.ParameterDisplayName(i);
    const auto def = plugin.ParameterDefault(i);
    const uint32_t type = plugin.ParameterType(i);
    // Row layout: index, then the name padded to 16 columns, then the display name in quotes only
    // when it differs from the name.
    std::fprintf(out, "%2u  %-16s", i, name ? name->c_str() : "?");
    if (display && (!name || *display != *name)) std::fprintf(out, "  \"%s\"", display->c_str());
    if (type == ff::kTypeOption) {
      // A default the plugin cannot give is printed as 0.
      std::fprintf(out, "  option, default %g:", def ? *def : 0.0f);
      const std::vector<Label> labels = Labels(plugin, i);
      for (size_t e = 0; e < labels.size(); ++e)
        std::fprintf(out, "%s %s", e ? "," : "", labels[e].text.c_str());
    } else {
      std::fprintf(out, "  type %u, default %g", type, def ? *def : 0.0f);
      if (const auto range = plugin.GetRange(i))
        std::fprintf(out, ", range %g..%g", range->min, range->max);
    }
    std::fprintf(out, "\n");
  }
  return true;
}

// The info and extended-info blocks are skipped when unavailable; the result is ListParameters',
// so false means the header was printed without parameters.
bool DescribePlugin(ffglhost::PluginLibrary& plugin, const std::string& path, std::FILE* out) {
  std::fprintf(out, "plugin   %s\n", path.c_str());
  if (const auto info = plugin.GetInfo()) {
    const auto& r = info->record;
    const char* type = r.PluginType == ff::kEffect   ? "effect"
                       : r.PluginType == ff::kSource ? "source"
                       : r.PluginType == ff::kMixer  ? "mixer"
                                                     : "unknown type";
    std::fprintf(out, "name     %s\nid       %s\ntype     %s, FFGL API %u.%u\n",
                 info->Name().c_str(), info->Id().c_str(), type, r.APIMajorVersion,
                 r.APIMinorVersion);
  }
  if (const auto ext = plugin.GetExtendedInfo()) {
    std::fprintf(out, "version  %u.%u\n", ext->record.PluginMajorVersion,
                 ext->record.PluginMinorVersion);
    if (!ext->description.empty()) std::fprintf(out, "about    %s\n", ext->description.c_str());
  }
  // Both capabilities are printed exactly as the plugin reports them, without any check.
  const uint32_t minInputs = plugin.Capability(ff::kCapMinInputFrames);
  const uint32_t maxInputs = plugin.Capability(ff::kCapMaxInputFrames);
  std::fprintf(out, "inputs   %u..%u\nparameters:\n", minInputs, maxInputs);
  return ListParameters(plugin, out);
}

}  // namespace lumenrender
