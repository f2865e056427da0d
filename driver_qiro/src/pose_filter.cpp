#include "pose_filter.h"

#include <cmath>

namespace qiro {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

}  // namespace

float SmoothingAlpha(float cutoffHz, float stepSeconds) {
  const float tau = 1.0f / (kTwoPi * cutoffHz);
  return 1.0f / (1.0f + tau / stepSeconds);
}

void PoseFilter::Apply(const SmoothingParameters& parameters, float step, float position[3],
                       float rotation[4]) {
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
  const float derivativeAlpha = SmoothingAlpha(parameters.derivativeCutoffHz, step);

  // Position: the speed (of the low-passed velocity) sets one cutoff for all
  // three axes, so the path keeps its shape.
  float speedSquared = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float velocity = (position[i] - position_[i]) / step;
    velocity_[i] += derivativeAlpha * (velocity - velocity_[i]);
    speedSquared += velocity_[i] * velocity_[i];
  }
  const float positionAlpha =
      SmoothingAlpha(parameters.minCutoffHz + parameters.beta * std::sqrt(speedSquared), step);
  for (int i = 0; i < 3; ++i) {
    position_[i] += positionAlpha * (position[i] - position_[i]);
    position[i] = position_[i];
  }

  // Rotation: q and -q are the same rotation; take the one on our side.
  float dot = rotation_[0] * rotation[0] + rotation_[1] * rotation[1] +
              rotation_[2] * rotation[2] + rotation_[3] * rotation[3];
  float sign = 1.0f;
  if (dot < 0.0f) {
    dot = -dot;
    sign = -1.0f;
  }
  if (dot > 1.0f) {
    dot = 1.0f;
  }
  const float halfAngle = std::acos(dot);  // the turn between them is twice this
  angularSpeed_ += derivativeAlpha * (2.0f * halfAngle / step - angularSpeed_);
  const float rotationAlpha =
      SmoothingAlpha(parameters.minCutoffHz + parameters.beta * angularSpeed_, step);
  float from;
  float to;
  const float sine = std::sin(halfAngle);
  if (sine < 1e-4f) {
    from = 1.0f - rotationAlpha;  // nearly the same rotation: the straight line is the arc
    to = rotationAlpha;
  } else {
    from = std::sin((1.0f - rotationAlpha) * halfAngle) / sine;
    to = std::sin(rotationAlpha * halfAngle) / sine;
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
