// The full-screen quad every pass draws: six vertices, two triangles, with
// the clip-space position at attribute 0 and the 0..1 texture coordinate at
// attribute 1.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
 public:
  bool Initialise();
  void Draw() const;
  // `count` instances of the quad (a vertex stage tells them apart).
  void DrawInstances(int count) const;
  void Release();
  bool IsReady() const { return vao_ != 0; }

 private:
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
};

}  // namespace ffglex
