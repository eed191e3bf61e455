// Every GL object of one instance's frame pipeline, in one owner: the field
// targets, each pass with its programs and targets, the pooled output slot
// and the performance log's queries. Release() returns them all; nothing
// is released anywhere else.
#pragma once

#include "fxbase/EffectMemory.h"
#include "fxbase/InputStabiliser.h"
#include "fxbase/MainTiles.h"
#include "fxbase/OutputBlit.h"
#include "fxbase/TargetPool.h"
#include "fxbase/debris/Debris.h"
#include "fxbase/diag/PerfLog.h"
#include "fxbase/fields/BodyPhysics.h"
#include "fxbase/fields/FieldTargets.h"
#include "fxbase/fields/MaskField.h"
#include "fxbase/fields/MaskReach.h"
#include "fxbase/fields/MovingRegion.h"
#include "fxbase/fields/RevealHistory.h"

namespace fxbase {

struct Pipeline {
  FieldTargets fields;
  // "stab"
  InputStabiliser stabiliser;
  RevealHistory reveal;
  // "fields"
  MaskField mask;
  MaskReach maskReach;
  BodyPhysics physics;
  MovingRegion movingRegion;
  // "hist", "pre", "state"
  EchoHistory echoes;
  PrePass pre;
  StatePass state;
  // "main" and "blit"
  MainTiles tiles;
  OutputBlit blit;
  TargetSlot scaledOutput;
  Size scaledSize;  // of the last frame that took the scaled route; 0 x 0 otherwise
  // "debris"
  Debris debris;
  diag::PerfLog perfLog;

  void Release() {
    stabiliser.Release();
    reveal.Release();
    mask.Release();
    maskReach.Release();
    physics.Release();
    movingRegion.Release();
    echoes.Release();
    pre.Release();
    state.Release();
    tiles.Release();
    blit.Release();
    ReleasePooledTarget(scaledOutput);
    scaledSize = Size();
    debris.Release();
    perfLog.Release();
    fields.Release();
  }
};

}  // namespace fxbase
