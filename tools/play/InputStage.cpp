/*
 * Turns a source picture into the texture handed to the plugin. Prepare uploads the picture into
 * one reused texture only when it changed, flipping rows into GL's bottom-up order. When the
 * plugin's size differs, it draws the upload, letterboxed, into a framebuffer of the plugin's
 * size, and drops that framebuffer when the sizes match again. Record then describes whichever
 * texture is current. Upload and Fit each run inside a SavedBindings, so the caller's bindings
 * come back afterwards.
 */
#include "InputStage.h"

#include <algorithm>
#include <cstring>

namespace lumenplay {

namespace {

// Premultiplied colour filters correctly as it is; outside the fitted
// rectangle the input is transparent.
const char* const kFitSource = R"(#version 410 core
uniform sampler2D source;
uniform vec2 scale;   // target pixel -> source coordinate
uniform vec2 offset;
out vec4 colour;
void main() {
  vec2 uv = gl_FragCoord.xy * scale + offset;
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  colour = inside ? texture(source, uv) : vec4(0.0);
}
)";

}  // namespace

// The fit program is built in the member initialiser, which throws if it does not compile or link.
// Its uniform locations are looked up once here.
InputStage::InputStage() : fitProgram_(kFitSource, "input fit") {
  fitSource_ = fitProgram_.Uniform("source");
  fitScale_ = fitProgram_.Uniform("scale");
  fitOffset_ = fitProgram_.Uniform("offset");
}

InputStage::~InputStage() {
  // The fitted framebuffer is released before the uploaded texture is deleted, rather than after
  // the body as member destruction would do.
  fitted_.reset();
  glDeleteTextures(1, &uploaded_);
}

void InputStage::Prepare(const lumenrender::Image& picture, bool changed, int width, int height) {
  // The first call always uploads, whatever `changed` says.
  if (changed || !uploaded_) Upload(picture);
  // When the sizes match, the upload is passed on as it is and any fitted framebuffer is dropped.
  if (uploadedWidth_ == width && uploadedHeight_ == height) {
    fitted_.reset();
    return;
  }
  const bool newTarget = !fitted_ || fitted_->Width() != width || fitted_->Height() != height;
  if (newTarget) fitted_ = std::make_unique<ffglhost::HostFramebuffer>(width, height);
  // The fit is redrawn only for a new picture or a new target. An unchanged picture in the same
  // framebuffer keeps its last draw.
  if (changed || newTarget) Fit(width, height);
}

void InputStage::Upload(const lumenrender::Image& picture) {
  // GL rows run bottom-up.
  flipped_.width = picture.width;
  flipped_.height = picture.height;
  flipped_.rgba.resize(picture.rgba.size());
  // A row is 4 bytes per pixel. Source row y lands at row height-1-y; for example, in a 3-row
  // picture row 0 becomes row 2.
  const size_t row = static_cast<size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(&flipped_.rgba[static_cast<size_t>(picture.height - 1 - y) * row],
                &picture.rgba[y * row], row);

  SavedBindings saved;
  GLint unpackAlignment = 4;
  // Rows are tightly packed, so unpack alignment is set to 1 and the previous value is put back at
  // the end, because SavedBindings does not save it.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE0);
  if (!uploaded_) {
    glGenTextures(1, &uploaded_);
    glBindTexture(GL_TEXTURE_2D, uploaded_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, uploaded_);
  // A size change reallocates the texture storage; the same size only replaces the pixels.
  if (picture.width != uploadedWidth_ || picture.height != uploadedHeight_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, flipped_.rgba.data());
    uploadedWidth_ = picture.width;
    uploadedHeight_ = picture.height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA,
                    GL_UNSIGNED_BYTE, flipped_.rgba.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

void InputStage::Fit(int width, int height) {
  // Largest rectangle of the source's aspect inside the target, centred.
  const double fit = std::min(static_cast<double>(width) / uploadedWidth_,
                              static_cast<double>(height) / uploadedHeight_);
  // For example, a 1920x1080 upload into 800x800 gives fit = min(0.4167, 0.7407) = 0.4167. It is
  // shown at 800x450, with 175-pixel bars above and below.
  const double shownW = uploadedWidth_ * fit, shownH = uploadedHeight_ * fit;
  const double left = (width - shownW) / 2, bottom = (height - shownH) / 2;

  SavedBindings saved;
  fitted_->Bind();
  glUseProgram(fitProgram_.Program());
  // The sampler reads unit 0, where the upload is bound just before the draw.
  glUniform1i(fitSource_, 0);
  // Scale and offset map a target pixel to 0..1 across the shown rectangle, as uv = (x - left) /
  // shownW. With the numbers above, y = 175 gives 0 and y = 625 gives 1.
  glUniform2f(fitScale_, static_cast<float>(1.0 / shownW), static_cast<float>(1.0 / shownH));
  glUniform2f(fitOffset_, static_cast<float>(-left / shownW), static_cast<float>(-bottom / shownH));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, uploaded_);
  fitProgram_.Draw();
}

ffglhost::ff::TextureRecord InputStage::Record() const {
  // While fitting, the record names the framebuffer's colour texture; otherwise it names the
  // upload itself. In both cases both size pairs are set to the same width and height.
  if (fitted_) {
    const auto w = static_cast<uint32_t>(fitted_->Width()),
               h = static_cast<uint32_t>(fitted_->Height());
    return {w, h, w, h, fitted_->ColorTexture()};
  }
  const auto w = static_cast<uint32_t>(uploadedWidth_), h = static_cast<uint32_t>(uploadedHeight_);
  return {w, h, w, h, uploaded_};
}

}  // namespace lumenplay
