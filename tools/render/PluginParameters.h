// The plugin's parameters as the command line names them: resolving
// --param NAME=VALUE (or a keyframe list) against what the plugin reports,
// and printing its identity and parameter list.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "Keyframes.h"
#include "host/PluginLibrary.h"

namespace lumenrender {

// Finds the parameter by name or display name (SameName) and turns the value
// into a track: a number, an option's label or index, on/off for a switch,
// or a keyframe list of those. False with a one-line reason (naming the
// parameter and, for an unknown one, listing the plugin's) otherwise. A
// number outside the parameter's range is kept, with a line in *warning.
bool ResolveParameter(ffglhost::PluginLibrary& plugin, const std::string& name,
                      const std::string& value, ParameterTrack* track, std::string* error,
                      std::string* warning);

// The value `track` has at time 0 for the parameter `name`, else the
// plugin's default for it; nullopt when the plugin has no such parameter.
std::optional<float> StartValue(ffglhost::PluginLibrary& plugin,
                                const std::vector<ParameterTrack>& tracks, const std::string& name);

// Identity, inputs and parameters (--describe); the parameters alone
// (--list-params). False when the plugin does not report its parameters.
bool DescribePlugin(ffglhost::PluginLibrary& plugin, const std::string& path, std::FILE* out);
bool ListParameters(ffglhost::PluginLibrary& plugin, std::FILE* out);

}  // namespace lumenrender
