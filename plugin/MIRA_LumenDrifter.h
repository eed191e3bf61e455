// Kor LumenDrifter: glowing ribbons pouring out of the performer's head and
// shoulders, wrap ribbons, beams, glow and stars over a darkened, rimmed
// performer. Everything beyond its parameters and its GLSL is FXBase's.
#pragma once

#include "fxbase/FXBase.h"

class MIRA_LumenDrifter final : public FXBase {
 public:
  MIRA_LumenDrifter();
};
