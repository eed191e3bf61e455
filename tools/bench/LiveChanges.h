// The "live changes" rows of lumen_bench: what a performer meets when a new
// instance is put on a layer and its settings are changed during the show.
// A new instance draws a warm-up of frames; then every switch a performer
// can make (each look on and off, each mask mode, the motion reveal, every
// render scale, every direction, every debris material from None) is made
// once, twice over, and each shows as its frame time divided by the larger
// of the steady medians before and after it. A driver that finishes a
// program at its first draw shows here as a first use far above 1.
//
// Run it in a process of its own with the driver's shader cache off
// (MESA_SHADER_CACHE_DISABLE=true): whatever an earlier row compiled would
// hide the first uses.
#pragma once

#include <string>

namespace ffglhost {
class PluginLibrary;
}

namespace lumenbench {

struct LiveChangeOptions {
  int width = 640, height = 360;
  int warmupFrames = 120;  // frames the new instance draws before the first switch
  int steadyFrames = 5;    // frames on each side of a switch whose median is its reference
  // The preview of the two-view pattern: the same instance drawn into a
  // small second output every other frame.
  int previewWidth = 160, previewHeight = 90;
  int twoViewFrames = 24;
};

// Prints the rows for `plugin` (already initialised) in the current GL
// context. `counted`: its calls go through the counting hooks (the plugin
// linked into the benchmark), so the object and call counts are printed too.
// Returns 0, or 1 when an instance could not be made.
int RunLiveChanges(ffglhost::PluginLibrary& plugin, bool counted, const LiveChangeOptions& o);

}  // namespace lumenbench
