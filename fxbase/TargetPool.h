// Process-wide pool of output-sized targets, shared by every instance that
// renders in the same GL context at the same size. Touched only from the
// host's render thread (no lock).
#pragma once

#include <cstddef>

#include "ffgl/FBO.h"

namespace fxbase {

struct PooledTarget;

// Refers to the pooled target of the size last acquired and keeps the one of
// the size before (an instance drawn into an output and a preview in turns
// then makes no target per frame); counts as one use of each.
class TargetSlot {
 public:
  GLuint Framebuffer() const;
  GLuint Texture() const;
  bool Empty() const { return target_ == nullptr; }

 private:
  friend bool AcquirePooledTarget(TargetSlot&, int, int);
  friend void ReleasePooledTarget(TargetSlot&);
  friend int PooledUseCount(const TargetSlot&);
  PooledTarget* target_ = nullptr;
  PooledTarget* previous_ = nullptr;
};

// Makes the slot refer to a GL_RGBA8 target of w x h in the current context,
// sharing one when it exists. False when a new target could not be created.
// The slot keeps its target of the size before; one of a third size is let go.
bool AcquirePooledTarget(TargetSlot& slot, int width, int height);
// Drops the slot's uses; the last use of a target deletes it.
void ReleasePooledTarget(TargetSlot& slot);

// For tests: number of pooled targets and the use count of a slot's target.
size_t PooledTargetCount();
int PooledUseCount(const TargetSlot& slot);

}  // namespace fxbase
