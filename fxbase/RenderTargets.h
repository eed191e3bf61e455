// Render targets of the frame pipeline: ping-pong pairs and the clear helper.
#pragma once

#include <GL/glew.h>

#include <initializer_list>

#include "ffgl/FBO.h"

namespace fxbase {

// Ping-pong targets that step together: each of the `Members` has two
// targets, and one pair index names the one of each holding the latest
// result. A pass reads Current(), writes Next(); Flip() then swaps all members
// at once and counts the warm-up down. While `countdown` is above 0 a pass
// carries nothing over from the previous frame.
template <int Members>
struct PingPongGroup {
  ffglex::FFGLFBO target[Members][2];
  int index = 0;
  int countdown = 2;

  ffglex::FFGLFBO& Current(int m = 0) { return target[m][index]; }
  const ffglex::FFGLFBO& Current(int m = 0) const { return target[m][index]; }
  ffglex::FFGLFBO& Next(int m = 0) { return target[m][1 - index]; }
  const ffglex::FFGLFBO& Next(int m = 0) const { return target[m][1 - index]; }
  bool AllExist() const {
    for (const auto& member : target) {
      if (!member[0].Exists() || !member[1].Exists()) return false;
    }
    return true;
  }
  bool Warm() const { return countdown <= 0; }
  void Restart() { countdown = 2; }
  void Flip() {
    index = 1 - index;
    if (countdown > 0) --countdown;
  }
  void Release() {
    for (auto& member : target) {
      member[0].Release();
      member[1].Release();
    }
  }
};

// The common case: one member.
using TargetPair = PingPongGroup<1>;

// Creates both targets of member `m` at w x h (released first), cleared to
// transparent black when `cleared`. False when either fails.
bool CreateTargetPair(ffglex::FFGLFBO (&pair)[2], int width, int height, GLenum format,
                      bool cleared);
template <int Members>
bool CreateMember(PingPongGroup<Members>& group, int m, int width, int height, GLenum format,
                  bool cleared) {
  return CreateTargetPair(group.target[m], width, height, format, cleared);
}

// The targets of the last two sizes a pass drew at. A host that draws one
// instance at two sizes in turns (an output and a small preview) then makes
// no target per frame; a third size replaces the one used longer ago.
class RecentTargets {
 public:
  // The target of w x h in `format`, made when neither kept one has that
  // size and format; null when it could not be made.
  ffglex::FFGLFBO* Ensure(int width, int height, GLenum format);
  // The target Ensure() gave last (it may not exist).
  const ffglex::FFGLFBO& Latest() const { return targets_[latest_]; }
  void Release();

 private:
  ffglex::FFGLFBO targets_[2];
  int latest_ = 0;
};

// A framebuffer that draws into two to four existing textures at once
// (colour attachments 0, 1, ... in the order given). It owns the framebuffer
// only, not the textures.
class MultiTarget {
 public:
  static constexpr int kMaxTextures = 4;
  bool Create(std::initializer_list<GLuint> textures);
  void Release();
  GLuint Id() const { return fbo_; }
  bool Exists() const { return fbo_ != 0; }

 private:
  GLuint fbo_ = 0;
};

// A stencil buffer (a GL_DEPTH24_STENCIL8 renderbuffer) with a framebuffer
// of its own that draws into it alone, and attachable to the framebuffers of
// targets of its size: a pass marks pixels through Framebuffer(), later
// passes into those targets test the marks and skip the shading of the rest.
class StencilTarget {
 public:
  bool Create(int width, int height);
  // Adds the stencil to `framebuffer` (a complete one of the same size).
  bool AttachTo(GLuint framebuffer);
  void Release();
  GLuint Framebuffer() const { return fbo_; }
  bool Exists() const { return fbo_ != 0; }

 private:
  GLuint renderbuffer_ = 0;
  GLuint fbo_ = 0;
};

// Clears a target to transparent black without touching the context's clear
// colour or viewport.
void ClearTarget(const ffglex::FFGLFBO& target);

}  // namespace fxbase
