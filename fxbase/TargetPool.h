// Process-wide pool of output-sized targets, shared by every instance that
// renders in the same GL context at the same size. Touched only from the
// host's render thread (no lock).
#pragma once

#include <cstddef>

#include "ffgl/FBO.h"

namespace fxbase {

struct PooledTarget;

// Refers to at most one pooled target; counts as one use of it.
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
};

// Makes the slot refer to a GL_RGBA8 target of w x h in the current context,
// sharing one when it exists. False when a new target could not be created.
bool AcquirePooledTarget(TargetSlot& slot, int width, int height);
// Drops the slot's use; the last use deletes the target.
void ReleasePooledTarget(TargetSlot& slot);

// For tests: number of pooled targets and the use count of a slot's target.
size_t PooledTargetCount();
int PooledUseCount(const TargetSlot& slot);

}  // namespace fxbase
