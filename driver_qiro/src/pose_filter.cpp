#include "pose_filter.h"

#include <cmath>

namespace qiro {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// Below a chord of 0.05 between the two quaternions (a turn of under 6
// degrees) the series below are used; above, the library's trigonometry.
constexpr float kSmallChordSquared = 0.0025f;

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
  // A kit may hand over a quaternion of another length than 1: the filter
  // works on its direction; one with no direction (zero, or not finite)
  // passes as it is and leaves the filter's rotation where it was.
  const float length2 = rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                        rotation[2] * rotation[2] + rotation[3] * rotation[3];
  const bool turnable = length2 > 1e-12f && length2 < 1e30f;
  if (turnable && std::fabs(length2 - 1.0f) > 1e-4f) {
    const float inverse = 1.0f / std::sqrt(length2);
    for (int i = 0; i < 4; ++i) {
      rotation[i] *= inverse;
    }
  }
  if (!primed_) {
    for (int i = 0; i < 3; ++i) {
      position_[i] = position[i];
      velocity_[i] = 0.0f;
    }
    for (int i = 0; i < 4; ++i) {
      rotation_[i] = turnable ? rotation[i] : (i == 0 ? 1.0f : 0.0f);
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

  if (!turnable) {
    return;
  }
  // Rotation: q and -q are the same rotation; take the one on our side.
  const float dot = rotation_[0] * rotation[0] + rotation_[1] * rotation[1] +
                    rotation_[2] * rotation[2] + rotation_[3] * rotation[3];
  const float sign = dot < 0.0f ? -1.0f : 1.0f;
  float chordSquared = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float d = sign * rotation[i] - rotation_[i];
    chordSquared += d * d;
  }
  float halfAngle;  // the turn between them is twice this
  float from;
  float to;
  if (chordSquared < kSmallChordSquared) {
    // Between two frames the turn is small: the arc's length and the slerp
    // weights by their series, exact to float precision here and without
    // the cancellation of acos near 1. halfAngle = 2 asin(chord / 2);
    // sin(x) / x = 1 - x^2 / 6 + O(x^4).
    halfAngle = std::sqrt(chordSquared) * (1.0f + chordSquared * (1.0f / 24.0f));
    angularSpeed_ += k.derivativeAlpha * (2.0f * halfAngle - angularSpeed_);
    const float t = AlphaOfRatio(k.restRatio + k.speedRatio * angularSpeed_);
    const float a2 = halfAngle * halfAngle;
    const float inverseSinc = 1.0f + a2 * (1.0f / 6.0f);  // 1 / (1 - a2 / 6), to O(a2^2)
    to = t * (1.0f - t * t * a2 * (1.0f / 6.0f)) * inverseSinc;
    from = (1.0f - t) * (1.0f - (1.0f - t) * (1.0f - t) * a2 * (1.0f / 6.0f)) * inverseSinc;
  } else {
    const float cosine = std::fabs(dot) > 1.0f ? 1.0f : std::fabs(dot);
    halfAngle = std::acos(cosine);
    angularSpeed_ += k.derivativeAlpha * (2.0f * halfAngle - angularSpeed_);
    const float t = AlphaOfRatio(k.restRatio + k.speedRatio * angularSpeed_);
    // sin((1 - t) a) = sin a cos ta - cos a sin ta, with a = halfAngle.
    const float sine = std::sin(halfAngle);
    const float sinT = std::sin(t * halfAngle);
    const float cosT = std::cos(t * halfAngle);
    from = cosT - cosine * sinT / sine;
    to = sinT / sine;
  }
  float norm = 0.0f;
  for (int i = 0; i < 4; ++i) {
    rotation_[i] = from * rotation_[i] + to * sign * rotation[i];
    norm += rotation_[i] * rotation_[i];
  }
  // Rounding and the series must not let the length drift over many
  // frames; it stays within a few parts in a million of 1, where one Newton
  // step for 1 / sqrt(norm) is exact to float precision.
  const float scale = std::fabs(norm - 1.0f) < 1e-3f ? 1.5f - 0.5f * norm : 1.0f / std::sqrt(norm);
  for (int i = 0; i < 4; ++i) {
    rotation_[i] *= scale;
    rotation[i] = rotation_[i];
  }
}

}  // namespace qiro
