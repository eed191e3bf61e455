#include "fxbase/TargetPool.h"

#include <algorithm>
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

bool Matches(const PooledTarget* t, void* context, int w, int h) {
  return t->context == context && t->width == w && t->height == h && t->format == GL_RGBA8 &&
         t->fbo.Exists();
}
}  // namespace

GLuint TargetSlot::Framebuffer() const { return target_ ? target_->fbo.GetGLID() : 0; }
GLuint TargetSlot::Texture() const { return target_ ? target_->fbo.GetTextureHandle() : 0; }

bool AcquirePooledTarget(TargetSlot& slot, int width, int height) {
  void* context = platform::CurrentGLContext();
  if (slot.target_ && Matches(slot.target_, context, width, height)) return true;
  ReleasePooledTarget(slot);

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
  PooledTarget* t = slot.target_;
  slot.target_ = nullptr;
  if (!t) return;
  if (--t->useCount > 0) return;
  auto& pool = Pool();
  auto it = std::find(pool.begin(), pool.end(), t);
  if (it != pool.end()) pool.erase(it);
  t->fbo.Release();
  delete t;
}

size_t PooledTargetCount() { return Pool().size(); }
int PooledUseCount(const TargetSlot& slot) { return slot.target_ ? slot.target_->useCount : 0; }

}  // namespace fxbase
