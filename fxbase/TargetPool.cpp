/*
 * Shares framebuffer targets among slots through a process-wide list of heap-allocated entries,
 * each keyed by GL context, width and height, and counting the slot pointers that refer to it.
 * AcquirePooledTarget tries the slot's current target, then its previous one, then a matching pool
 * entry, and only then creates one. DropUse frees an entry and removes it from the list when its
 * count reaches zero.
 */
#include "fxbase/TargetPool.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace fxbase {

struct PooledTarget {
  void* context = nullptr;
  int width = 0;
  int height = 0;
  GLenum format = GL_RGBA8;
  int useCount = 0;
  ffglex::FFGLFBO fbo;
};

namespace {
std::vector<PooledTarget*>& Pool() {
  static std::vector<PooledTarget*> pool;  // lives until the library is unloaded
  return pool;
}

// A target whose FBO no longer exists never matches, so it is replaced rather than handed out
// again.
bool Matches(const PooledTarget* t, void* context, int w, int h) {
  return t && t->context == context && t->width == w && t->height == h && t->format == GL_RGBA8 &&
         t->fbo.Exists();
}

// Drops one use of `t`; the last use deletes it.
void DropUse(PooledTarget*& t) {
  // The caller's pointer is cleared before the count drops, so a slot never keeps a pointer to a
  // deleted target.
  PooledTarget* dropped = t;
  t = nullptr;
  if (!dropped || --dropped->useCount > 0) return;
  auto& pool = Pool();
  auto it = std::find(pool.begin(), pool.end(), dropped);
  if (it != pool.end()) pool.erase(it);
  dropped->fbo.Release();
  delete dropped;
}
}  // namespace

GLuint TargetSlot::Framebuffer() const { return target_ ? target_->fbo.GetGLID() : 0; }
GLuint TargetSlot::Texture() const { return target_ ? target_->fbo.GetTextureHandle() : 0; }

bool AcquirePooledTarget(TargetSlot& slot, int width, int height) {
  void* context = platform::CurrentGLContext();
  if (Matches(slot.target_, context, width, height)) return true;
  if (Matches(slot.previous_, context, width, height)) {
    std::swap(slot.target_, slot.previous_);
    return true;
  }
  // A third size lets the older target go, so a slot holds at most two uses.
  DropUse(slot.previous_);
  slot.previous_ = slot.target_;
  slot.target_ = nullptr;

  auto& pool = Pool();
  for (PooledTarget* t : pool) {
    if (Matches(t, context, width, height)) {
      ++t->useCount;
      slot.target_ = t;
      return true;
    }
  }
  auto* made = new PooledTarget();
  made->context = context;
  made->width = width;
  made->height = height;
  made->useCount = 1;
  // On failure the new target is not yet in the pool and is freed here; the slot's current pointer
  // stays null, so Empty() is true, while its previous target is kept.
  if (!made->fbo.Initialise(width, height, GL_RGBA8)) {
    made->fbo.Release();
    delete made;
    return false;
  }
  pool.push_back(made);
  slot.target_ = made;
  return true;
}

void ReleasePooledTarget(TargetSlot& slot) {
  DropUse(slot.target_);
  DropUse(slot.previous_);
}

size_t PooledTargetCount() { return Pool().size(); }
int PooledUseCount(const TargetSlot& slot) { return slot.target_ ? slot.target_->useCount : 0; }

}  // namespace fxbase
