// Turns the input picture of a frame into the texture the plugin receives:
// uploaded once per new picture, and scaled to fit the plugin's size (aspect
// kept, transparent bars) when the two differ.
#pragma once

#include <GL/glew.h>

#include <memory>

#include "DrawProgram.h"
#include "Image.h"
#include "host/FfglAbi.h"
#include "host/GLResources.h"

namespace lumenplay {

class InputStage {
 public:
  InputStage();
  ~InputStage();
  InputStage(const InputStage&) = delete;
  InputStage& operator=(const InputStage&) = delete;

  // Uploads `picture` (premultiplied RGBA, rows top to bottom) unless it is
  // the same picture as last time (`changed` false), and prepares the input
  // for a plugin drawing at width x height. Bindings are restored.
  void Prepare(const lumenrender::Image& picture, bool changed, int width, int height);
  // The input as the process record describes it.
  ffglhost::ff::TextureRecord Record() const;

 private:
  void Upload(const lumenrender::Image& picture);
  void Fit(int width, int height);

  GLuint uploaded_ = 0;  // the picture as it came, rows bottom-up
  int uploadedWidth_ = 0, uploadedHeight_ = 0;
  lumenrender::Image flipped_;
  std::unique_ptr<ffglhost::HostFramebuffer> fitted_;  // only while the sizes differ
  DrawProgram fitProgram_;
  GLint fitSource_, fitScale_, fitOffset_;
};

}  // namespace lumenplay
