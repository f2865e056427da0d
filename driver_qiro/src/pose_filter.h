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

// Low-pass weight of the new sample for a cutoff frequency and a step:
// 1 / (1 + tau / step) with tau = 1 / (2 pi cutoff).
float SmoothingAlpha(float cutoffHz, float stepSeconds);

// The parameters for one step length, worked out once per settings change
// so that a frame pays one division per alpha.
struct SmoothingCoefficients {
  float derivativeAlpha;  // of the speed's low-pass
  float restRatio;        // 2 pi minCutoff step
  float speedRatio;       // 2 pi beta step: the ratio grows by this per unit of speed
};
SmoothingCoefficients MakeSmoothingCoefficients(const SmoothingParameters& parameters,
                                                float stepSeconds);

class PoseFilter {
 public:
  // Forgets the past: the next pose passes unchanged and starts afresh.
  void Reset() { primed_ = false; }

  // Smooths one pose in place (position in metres, rotation w, x, y, z,
  // unit length), one step after the last.
  void Apply(const SmoothingCoefficients& coefficients, float position[3], float rotation[4]);

 private:
  bool primed_ = false;
  float position_[3] = {0.0f, 0.0f, 0.0f};
  float velocity_[3] = {0.0f, 0.0f, 0.0f};  // low-passed, metres per step
  float rotation_[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float angularSpeed_ = 0.0f;  // low-passed, radians per step
};

}  // namespace qiro
