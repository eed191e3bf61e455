// The texture units of the effect's own programs (the main program and its
// twins, and the pre and state variants of the effect's text), written down
// once: the pipeline binds every input of these programs on its unit here.
//
// Against the frame sequence as first laid out, the map adds the trace bound
// on unit 2, the tile classes on 13, and puts the wrapper's inertia taps on
// 7, where one sampler (fxDisplacement) reads either the spring displacement
// or, at large outputs, its precomputed mean (which had unit 15).
#pragma once

#include <GL/glew.h>

#include "fxbase/PassScope.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

enum EffectUnit : GLuint {
  kUnitInput = 0,         // inputTexture: the current input
  kUnitMask = 1,          // maskField: the current smoothed mask member
  kUnitMaskReach = 2,     // fxMaskReach: where the sideways trace can meet the body
  kUnitMotion = 3,        // motionField: the current motion member
  kUnitPre = 4,           // preTex: the pre target
  kUnitPhysics = 5,       // physField: the current physics member
  kUnitReveal = 6,        // revealField: the current reveal member
  kUnitDisplacement = 7,  // fxDisplacement: the displacement, or its mean at large outputs
  kUnitState = 8,         // stateTex: the current state member
  kUnitEcho0 = 9,         // echoTex0..3: the echoes, newest first (units 9 to 12)
  kUnitTileClasses = 13,  // fxTileClasses: the main pass's tile classes
};

// Binds what every program of the effect's text reads of the frame: the
// input, the smoothed mask, the motion field (when the effect keeps one) and
// the physics field; and sets their uniforms (SetFieldUniforms).
void BindFieldInputs(PassScope& pass, const FrameContext& frame, const FieldTargets& fields,
                     bool withMotion);
// The uniforms that go with them: maxUV and fieldTexel. A program made
// current later in the same pass (PassScope::Use) needs them again.
void SetFieldUniforms(PassScope& pass, const FrameContext& frame, const FieldTargets& fields);

}  // namespace fxbase
