// Debris: 96 pieces that tear off the moving body's edge, fly, fall or rise,
// bounce off the body, the floor and the walls, and fade; each cut from the
// effect's own picture at birth. On frames with debris the main pass draws
// into the pooled debris effect target, and the debris passes composite it
// with the pieces into the host's framebuffer.
#pragma once

#include <string_view>

#include "fxbase/PassProgram.h"
#include "fxbase/TargetPool.h"
#include "fxbase/debris/DebrisAtlas.h"
#include "fxbase/debris/DebrisDrawing.h"
#include "fxbase/debris/DebrisMaterials.h"
#include "fxbase/debris/DebrisSimulation.h"
#include "fxbase/debris/DebrisState.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

class Debris {
 public:
  // Debris preparation, before the main pass: the programs for the
  // material (compiled on first need; a failure is remembered until
  // Release()), the effect target for the render size from the pool, the
  // drawing's tile list for the frame viewport, and the state and atlas
  // textures. False when debris cannot run this frame.
  bool Prepare(const FrameContext& frame, int materialRow);
  // The target the main pass draws into after a successful Prepare().
  GLuint EffectFramebuffer() const { return effect_.Framebuffer(); }
  Size EffectSize() const { return size_; }

  struct Settings {
    int materialRow = 0;    // 0..9
    float amount = 0.f;     // Debris
    float inertia = 1.f;    // Inertia
    float collide = 1.f;    // Collide
    float ground = 1.f;     // Ground
    float dt = 1.f / 60.f;  // this frame's field time step
  };
  // The "debris" slot after the main pass: the four simulation passes, the
  // atlas capture, the flip, and the drawing into the host's framebuffer at
  // the frame viewport.
  void Run(const FrameContext& frame, const FieldTargets& fields, bool haveMotionField,
           const Settings& settings);

  // Returns every GL object and the pool reference, forgets the size and
  // clears the failure flag; the pair index, the frame counter and the
  // particle time stay.
  void Release();

  // Another main for the drawing program, used from the next compile on
  // (tests bring a broken one). The text must outlive this object.
  void UseDrawingText(std::string_view mainText) { drawingText_ = mainText; }

  // For tests and diagnostics.
  const DebrisState& State() const { return state_; }
  const TargetSlot& EffectSlot() const { return effect_; }
  unsigned long long FrameCounter() const { return frameCounter_; }
  float ParticleTime() const { return ptime_; }
  bool CompileFailed() const { return onFirstUse_.Failed(); }
  // Whether the programs for the material are compiled.
  bool ProgramsReady(const DebrisMaterial& material) const;

 private:
  bool EnsurePrograms(const DebrisMaterial& material);
  bool CompilePrograms(const DebrisMaterial& material);
  void ReleasePrograms();

  DebrisSimulation simulation_;
  DebrisAtlas atlas_;
  DebrisDrawing drawing_;
  std::string_view drawingText_;  // empty: the drawing pass's own
  CompileOnFirstUse onFirstUse_;
  DebrisState state_;
  TargetSlot effect_;
  Size size_;  // render size of the last preparation; 0 x 0 when forgotten
  unsigned long long frameCounter_ = 0;
  float ptime_ = 0.f;
};

}  // namespace fxbase
