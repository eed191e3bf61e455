// Input stabilisation: the host's keyed picture copied into a ping-pong pair
// with small alpha changes smoothed over time and the colour of fading edge
// pixels carried over. The pair also gives the reveal history its current
// and previous picture.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/RenderTargets.h"
#include "fxbase/fields/RevealHistory.h"

namespace fxbase {

class InputStabiliser {
 public:
  bool Compile();
  void Release();

  struct Request {
    bool stabilise = false;  // S: stabilisation wanted
    bool reveal = false;     // R: reveal wanted
    float keep = 0.f;        // share of the previous alpha kept per frame
    GLuint hostTexture = 0;
    uint32_t hardwareWidth = 0, hardwareHeight = 0;
    float motionSens = 0.6f;  // for the reveal pass
    float revealDecay = 0.f;
  };
  // Runs the section of the frame: may run the stabiliser pass and the reveal
  // pass, and answers the texture later passes should read as the input.
  GLuint Run(const FrameContext& frame, const Request& request, RevealHistory& reveal);

 private:
  // The pass in two forms: `sameSize_` for a target of the input's size
  // (each pixel fetches its own input texel), `resample_` for a reduced one.
  PassProgram sameSize_;
  PassProgram resample_;
  TargetPair pair_;
  Size size_;
  bool active_ = false;
  bool revealActive_ = false;
};

}  // namespace fxbase
