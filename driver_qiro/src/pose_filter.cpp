#include "pose_filter.h"

#include <cmath>

namespace qiro {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// alpha = 1 / (1 + tau / step) = r / (r + 1) with r = 2 pi cutoff step.
inline float AlphaOfRatio(float ratio) { return ratio / (ratio + 1.0f); }

}  // namespace

float SmoothingAlpha(float cutoffHz, float stepSeconds) {
  return AlphaOfRatio(kTwoPi * cutoffHz * stepSeconds);
}

SmoothingCoefficients MakeSmoothingCoefficients(const SmoothingParameters& parameters,
                                                float stepSeconds) {
  SmoothingCoefficients coefficients;
  coefficients.derivativeAlpha = SmoothingAlpha(parameters.derivativeCutoffHz, stepSeconds);
  coefficients.restRatio = kTwoPi * parameters.minCutoffHz * stepSeconds;
  // Speeds are kept per step, not per second: beta * (d / step) * 2 pi step.
  coefficients.speedRatio = kTwoPi * parameters.beta;
  return coefficients;
}

void PoseFilter::Apply(const SmoothingCoefficients& k, float position[3], float rotation[4]) {
  if (!primed_) {
    for (int i = 0; i < 3; ++i) {
      position_[i] = position[i];
      velocity_[i] = 0.0f;
    }
    for (int i = 0; i < 4; ++i) {
      rotation_[i] = rotation[i];
    }
    angularSpeed_ = 0.0f;
    primed_ = true;
    return;
  }

  // Position: the speed (of the low-passed velocity) sets one cutoff for all
  // three axes, so the path keeps its shape.
  float speedSquared = 0.0f;
  for (int i = 0; i < 3; ++i) {
    velocity_[i] += k.derivativeAlpha * ((position[i] - position_[i]) - velocity_[i]);
    speedSquared += velocity_[i] * velocity_[i];
  }
  const float positionAlpha = AlphaOfRatio(k.restRatio + k.speedRatio * std::sqrt(speedSquared));
  for (int i = 0; i < 3; ++i) {
    position_[i] += positionAlpha * (position[i] - position_[i]);
    position[i] = position_[i];
  }

  // Rotation: q and -q are the same rotation; take the one on our side.
  float dot = rotation_[0] * rotation[0] + rotation_[1] * rotation[1] +
              rotation_[2] * rotation[2] + rotation_[3] * rotation[3];
  const float sign = dot < 0.0f ? -1.0f : 1.0f;
  dot = std::fabs(dot);
  if (dot > 1.0f) {
    dot = 1.0f;
  }
  const float halfAngle = std::acos(dot);  // the turn between them is twice this
  angularSpeed_ += k.derivativeAlpha * (2.0f * halfAngle - angularSpeed_);
  const float t = AlphaOfRatio(k.restRatio + k.speedRatio * angularSpeed_);
  const float sine = std::sqrt(1.0f - dot * dot);
  float from;
  float to;
  if (sine < 1e-4f) {
    from = 1.0f - t;  // nearly the same rotation: the straight line is the arc
    to = t;
  } else {
    // sin((1 - t) a) = sin a cos ta - cos a sin ta, with a = halfAngle.
    const float sinT = std::sin(t * halfAngle);
    const float cosT = std::cos(t * halfAngle);
    from = cosT - dot * sinT / sine;
    to = sinT / sine;
  }
  float norm = 0.0f;
  for (int i = 0; i < 4; ++i) {
    rotation_[i] = from * rotation_[i] + to * sign * rotation[i];
    norm += rotation_[i] * rotation_[i];
  }
  // Rounding must not let the length drift over many frames.
  const float scale = 1.0f / std::sqrt(norm);
  for (int i = 0; i < 4; ++i) {
    rotation_[i] *= scale;
    rotation[i] = rotation_[i];
  }
}

}  // namespace qiro
