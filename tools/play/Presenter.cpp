/*
 * Shows the plugin's output in the default framebuffer with one fragment program. The program
 * fetches texels at integer offsets from the area's lower-left corner and composites the
 * premultiplied colour over black or a checkerboard. The constructor looks up the uniforms once,
 * and Draw sets them on each call.
 */
#include "Presenter.h"

namespace lumenplay {

namespace {

// texelFetch keeps the picture exact: over black the window shows the very
// bytes the plugin wrote, so a screenshot compares with the render tool's.
const char* const kFragmentSource = R"(#version 410 core
uniform sampler2D picture;
uniform ivec2 pictureSize;
uniform ivec2 origin;
uniform int checker;  // square size in pixels; 0 = black
out vec4 colour;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) - origin;
  vec3 background = vec3(0.0);
  if (checker > 0) {
    ivec2 square = p / checker;
    background = ((square.x + square.y) & 1) == 0 ? vec3(102.0 / 255.0) : vec3(153.0 / 255.0);
  }
  vec4 src = vec4(0.0);
  if (all(lessThan(p, pictureSize))) src = texelFetch(picture, p, 0);
  colour = vec4(src.rgb + (1.0 - src.a) * background, 1.0);
}
)";

}  // namespace

Presenter::Presenter() : program_(kFragmentSource, "picture presenter") {
  pictureSize_ = program_.Uniform("pictureSize");
  origin_ = program_.Uniform("origin");
  checker_ = program_.Uniform("checker");
  sampler_ = program_.Uniform("picture");
}

void Presenter::Draw(GLuint texture, int width, int height, const PixelRect& area,
                     Background background) const {
  // An empty or negative area draws nothing and leaves every binding untouched.
  if (area.width <= 0 || area.height <= 0) return;
  SavedBindings saved;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(area.x, area.y, area.width, area.height);
  glUseProgram(program_.Program());
  // A zero texture gets picture size 0, so the shader's bounds test fails at every pixel and only
  // the background shows.
  glUniform2i(pictureSize_, texture ? width : 0, texture ? height : 0);
  glUniform2i(origin_, area.x, area.y);
  glUniform1i(checker_, background == Background::Checker ? kCheckerCell : 0);
  // The sampler reads unit 0, the unit that receives the texture just below.
  glUniform1i(sampler_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  program_.Draw();
}

}  // namespace lumenplay
