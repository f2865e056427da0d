// The smoothing of one controller's pose: a One Euro filter (Casiez, Roussel,
// Vogel, 2012) on the position and on the rotation. At rest it low-passes
// hard (minimum cutoff) so a jittery kit's poses stand still; with speed the
// cutoff rises (beta) so a moving hand lags little. The rotation is filtered
// on the sphere of unit quaternions: each frame moves the filtered rotation
// toward the new one along the great arc (slerp) by the filter's alpha,
// never component by component, so it stays a rotation and turns evenly.
#pragma once

#include "settings.h"

namespace qiro {

// The kit's frames are evenly spaced in its own time (90 per second) even
// when their delivery jitters, so the filter counts in frames rather than
// reading a clock: a delivery hiccup must not look like a jump in speed.
constexpr float kKitFrameSeconds = 1.0f / 90.0f;

// Low-pass weight of the new sample for a cutoff frequency and a step.
float SmoothingAlpha(float cutoffHz, float stepSeconds);

class PoseFilter {
 public:
  // Forgets the past: the next pose passes unchanged and starts afresh.
  void Reset() { primed_ = false; }

  // Smooths one pose in place (position in metres, rotation w, x, y, z,
  // unit length), a frame `stepSeconds` after the last.
  void Apply(const SmoothingParameters& parameters, float stepSeconds, float position[3],
             float rotation[4]);

 private:
  bool primed_ = false;
  float position_[3] = {0.0f, 0.0f, 0.0f};
  float velocity_[3] = {0.0f, 0.0f, 0.0f};  // low-passed, m/s
  float rotation_[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float angularSpeed_ = 0.0f;  // low-passed, rad/s
};

}  // namespace qiro
