// A procedurally drawn, keyed performer: a soft-edged silhouette with a head,
// neck, torso, two arms and two legs that side-steps across the frame and back,
// waves its right arm now and then and makes a sudden sideways hop every few
// seconds. Every ten seconds it stops walking for a while, flings its left arm
// out sideways twice and then lowers it slowly (fast edges throw debris,
// slow edges facing down drip). Everything is drawn from analytic shapes in normalised coordinates,
// so any resolution works, and the picture depends only on the frame index and
// the frame rate.
#pragma once

#include "Image.h"

namespace lumenrender {

struct Vec2 {
  double x = 0;
  double y = 0;
};

// The performer's joints at one instant, in normalised picture coordinates:
// y runs up from 0 (bottom) to 1 (top); x runs from 0 (left) to the picture's
// aspect ratio (right), so one unit is one picture height in both directions.
struct PerformerPose {
  Vec2 headCentre;
  double headRadiusX = 0, headRadiusY = 0;
  Vec2 neckBase, neckTop;
  Vec2 pelvis, chest;                    // torso axis, bottom and top
  Vec2 shoulder[2], elbow[2], wrist[2];  // [0] left of the picture, [1] right (the waving arm)
  Vec2 hipJoint[2], knee[2], ankle[2], toe[2];
  double wave = 0;     // 0 arm down .. 1 arm up and waving
  double hopLift = 0;  // vertical lift during a hop
};

class Performer {
 public:
  // Picture size in pixels (each at least 1) and frames per second (values that
  // are not positive and finite count as 30).
  Performer(int width, int height, double fps);

  int width() const { return width_; }
  int height() const { return height_; }
  double fps() const { return fps_; }

  // The pose at a time in seconds for a picture of the given aspect (width / height).
  static PerformerPose PoseAtTime(double seconds, double aspect);
  PerformerPose PoseAt(int frame) const;

  // The frame as premultiplied 8-bit RGBA, rows top to bottom; alpha is the
  // silhouette's coverage, the background is transparent black.
  Image Render(int frame) const;

 private:
  int width_;
  int height_;
  double fps_;
};

}  // namespace lumenrender
