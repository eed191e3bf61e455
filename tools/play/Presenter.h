// Shows the plugin's output in the window: the premultiplied picture over a
// checkerboard (so transparency shows) or over black, one texel per pixel.
#pragma once

#include <GL/glew.h>

#include "DrawProgram.h"
#include "PlayOptions.h"

namespace lumenplay {

// An area of the window's framebuffer, in pixels from the lower-left corner.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Presenter {
 public:
  static constexpr int kCheckerCell = 16;  // pixels per checkerboard square
  // Checkerboard greys, as 8-bit values (the tests look for them).
  static constexpr int kCheckerDark = 102;
  static constexpr int kCheckerLight = 153;

  Presenter();

  // Draws `texture` (width x height, rows bottom-up, premultiplied RGBA) into
  // `area` of the default framebuffer, its lower-left texel at the area's
  // lower-left pixel; pixels of the area beyond the picture show the
  // background alone. Bindings are restored.
  void Draw(GLuint texture, int width, int height, const PixelRect& area,
            Background background) const;

 private:
  DrawProgram program_;
  GLint pictureSize_, origin_, checker_, sampler_;
};

}  // namespace lumenplay
