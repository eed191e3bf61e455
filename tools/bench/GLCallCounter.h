// Counts what the plugin does inside a process call: GL calls (by hooking
// the loader's function pointers and interposing the GL 1.1 entry points),
// uniform-location look-ups, query objects made and heap allocations made by
// the plugin's own code
// (allocations inside a GL call belong to the driver and are not counted).
#pragma once

#include <cstdint>

namespace lumenbench {

struct PluginCounts {
  uint64_t glCalls = 0;
  uint64_t uniformLookups = 0;
  uint64_t allocations = 0;
  uint64_t queryObjects = 0;  // names made by glGenQueries
  // GL objects made: what a frame should not make once it is steady.
  uint64_t texturesMade = 0;      // glGenTextures
  uint64_t framebuffersMade = 0;  // glGenFramebuffers
  uint64_t programsMade = 0;      // glCreateProgram
  uint64_t errorChecks = 0;       // glGetError
};

// Replaces the loader's pointers of the entry points the plugin uses; call
// once after the GL loader is initialised.
void InstallGLHooks();

// Counting is active only between Enter and Leave.
void EnterPlugin();
void LeavePlugin();
PluginCounts TakeCounts();  // returns and resets

}  // namespace lumenbench
