/*
 * Builds the fixed list of switches in the order they are applied: the two looks and the motion
 * reveal on and off, the mask, scope, render scale and direction options in turn, then every
 * debris material. Each material is followed by a switch back to Material None.
 */
#include "LiveSwitches.h"

namespace lumenbench {

std::vector<LiveSwitch> LiveSwitches() {
  std::vector<LiveSwitch> list = {
      {"Studio_3D on", {{"Studio_3D", 1.f}}},
      {"Studio_3D off", {{"Studio_3D", 0.f}}},
      {"Volume_3D on", {{"Volume_3D", 1.f}}},
      {"Volume_3D off", {{"Volume_3D", 0.f}}},
      {"Mask Luma Key", {{"Mask_Source", 1.f}}},
      {"Mask Alpha", {{"Mask_Source", 0.f}}},
      {"Scope Full Frame", {{"Scope", 0.f}}},
      {"Scope Person", {{"Scope", 1.f}}},
      {"Motion_Mode Motion", {{"Motion_Mode", 1.f}}},
      {"Motion_Mode off", {{"Motion_Mode", 0.f}}},
      {"Render_Scale Full", {{"Render_Scale", 1.f}}},
      {"Render_Scale 75%", {{"Render_Scale", 2.f}}},
      {"Render_Scale 50%", {{"Render_Scale", 3.f}}},
      {"Render_Scale Auto", {{"Render_Scale", 0.f}}},
      {"Direction Left", {{"Direction", 1.f}}},
      {"Direction Both", {{"Direction", 2.f}}},
      {"Direction Right", {{"Direction", 0.f}}},
  };
  static const char* const kMaterials[] = {"Auto",   "Fragment",  "Solid",    "Leaf Paper",
                                           "Water",  "Viscous",   "Gas Fire", "Light",
                                           "Sparks", "Sand Dust", "Digital"};
  // Material option m is named by kMaterials[m - 1], so m runs over all 11 names. For example, m =
  // 9 gives "Material Sparks" with value 9, followed by a return to 0.
  for (int m = 1; m <= 11; ++m) {
    list.push_back({std::string("Material ") + kMaterials[m - 1], {{"Material", float(m)}}});
    list.push_back({"Material None", {{"Material", 0.f}}});
  }
  return list;
}

}  // namespace lumenbench
