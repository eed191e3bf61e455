// Render targets of the frame pipeline: ping-pong pairs and the clear helper.
#pragma once

#include <GL/glew.h>

#include "ffgl/FBO.h"

namespace fxbase {

// Two targets of one size; `index` names the member holding the latest
// result. While `countdown` is above 0 a pass carries nothing over from the
// previous frame.
struct TargetPair {
  ffglex::FFGLFBO member[2];
  int index = 0;
  int countdown = 2;

  ffglex::FFGLFBO& Current() { return member[index]; }
  ffglex::FFGLFBO& Next() { return member[1 - index]; }
  bool BothExist() const { return member[0].Exists() && member[1].Exists(); }
  void Flip() {
    index = 1 - index;
    if (countdown > 0) --countdown;
  }
  void Release() {
    member[0].Release();
    member[1].Release();
  }
};

// A framebuffer that draws into two existing textures at once (colour
// attachments 0 and 1). It owns the framebuffer only, not the textures.
class DualTarget {
 public:
  bool Create(GLuint texture0, GLuint texture1);
  void Release();
  GLuint Id() const { return fbo_; }
  bool Exists() const { return fbo_ != 0; }

 private:
  GLuint fbo_ = 0;
};

// Clears a target to transparent black without touching the context's clear
// colour or viewport.
void ClearTarget(const ffglex::FFGLFBO& target);

// Creates a target cleared to transparent black (targets read before their
// first write must not show whatever the GPU memory held).
bool CreateClearedTarget(ffglex::FFGLFBO& target, int width, int height, GLenum format);

}  // namespace fxbase
