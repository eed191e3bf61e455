// Every change a performer can make to a running instance: each look on and
// off, each mask mode, the motion reveal, every render scale, every
// direction and every debris material from None. Each is followed by the
// one that takes it back, so the instance is at its defaults between two.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumenbench {

struct LiveSwitch {
  std::string label;
  // Parameters by name, each set to a value (an option's index).
  std::vector<std::pair<const char*, float>> set;
};

std::vector<LiveSwitch> LiveSwitches();

}  // namespace lumenbench
