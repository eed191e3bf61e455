// The debris simulation: one program run four times a frame, once per state
// stage, each run writing its stage of the other pair member from the same
// current state.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/debris/DebrisMaterials.h"
#include "fxbase/debris/DebrisState.h"

namespace fxbase {

class DebrisSimulation {
 public:
  bool Compile();
  bool Ready() const { return program_.Ready(); }
  void Release() { program_.Release(); }

  struct Inputs {
    GLuint effect = 0;   // this frame's effect picture
    GLuint physics = 0;  // current physics member
    GLuint mask = 0;     // current smoothed mask member
    GLuint motion = 0;   // current motion member, or the mask when there is none
    bool useMotion = false;
  };
  struct Settings {
    float dt = 1.f / 60.f;
    float amount = 0.f;   // Debris
    float inertia = 1.f;  // Inertia
    float seed = 1.f;
    float aspect = 1.f;
    float collide = 1.f;  // Collide
    float ground = 1.f;   // Ground
  };
  // Writes all four stages of the other member; the caller flips.
  void Run(const FrameContext& frame, const DebrisState& state, const Inputs& inputs,
           const Settings& settings, const DebrisMaterial& material);

 private:
  PassProgram program_;
};

}  // namespace fxbase
