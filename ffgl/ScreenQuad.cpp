/*
 * Keeps one vertex array and buffer holding a full-screen quad as six interleaved vertices, draws
 * it once or instanced, and frees both names; Initialise does nothing while the vertex array
 * exists.
 */
#include "ffgl/ScreenQuad.h"

#include "ffgl/ScopedBindings.h"

namespace ffglex {

namespace {
struct QuadVertex {
  float x, y, z;
  float u, v;
};
// Each vertex is position x, y, z then texture u, v; the two triangles share the corners (-1,-1)
// and (1,1).
constexpr QuadVertex kQuad[6] = {
    {-1.f, -1.f, 0.f, 0.f, 0.f}, {1.f, -1.f, 0.f, 1.f, 0.f}, {1.f, 1.f, 0.f, 1.f, 1.f},
    {-1.f, -1.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 1.f, 1.f},  {-1.f, 1.f, 0.f, 0.f, 1.f},
};
}  // namespace

bool FFGLScreenQuad::Initialise() {
  if (vao_) return true;
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  // If either name is missing, both are freed and zeroed.
  if (!vao_ || !vbo_) {
    Release();
    return false;
  }
  ScopedVAOBinding bindVao(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        reinterpret_cast<const void*>(3 * sizeof(float)));
  // The buffer binding can go because the attribute pointers keep it; the vertex array itself is
  // unbound at scope end.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

void FFGLScreenQuad::Draw() const {
  if (!vao_) return;
  ScopedVAOBinding bindVao(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::DrawInstances(int count) const {
  if (!vao_ || count <= 0) return;
  ScopedVAOBinding bindVao(vao_);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
}

void FFGLScreenQuad::Release() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  // Zeroing lets Initialise run again and makes IsReady false.
  vao_ = vbo_ = 0;
}

}  // namespace ffglex
