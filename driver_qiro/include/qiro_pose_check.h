// What the driver checks before it hands a controller's pose to the host, so
// that a kit sending absurd numbers never reaches a game as a valid pose. A
// host that wants to count what the driver refuses (qiro_sim) calls the same
// functions on the kit's values.
//
// - A position is refused unless each coordinate is finite and within
//   kPoseBoundMetres of the origin (a room is metres; 1 km is no room).
// - A rotation is refused unless its four components are finite and its
//   length lies within kRotationLengthMin..kRotationLengthMax (zero length
//   included). A length off 1 by more than the float noise of a kit's
//   arithmetic (squared length off 1 by more than kRotationUnitSlack) is
//   normalised; a rotation inside the slack is kept bit for bit.
// - A velocity or angular velocity with a component that is not finite is
//   handed over as zero (all three components: the others are not trusted
//   either); it never refuses a pose.
#pragma once

#include <cmath>

namespace qiro {

constexpr float kPoseBoundMetres = 1000.0f;
constexpr float kRotationLengthMin = 0.9f;
constexpr float kRotationLengthMax = 1.1f;
constexpr float kRotationUnitSlack = 1e-4f;

enum class PoseVerdict {
  kAccepted,             // handed over (its rotation normalised when needed)
  kPositionNotFinite,    // a coordinate is NaN or infinite
  kPositionOutOfBounds,  // a coordinate beyond kPoseBoundMetres
  kNotARotation,         // non-finite, zero or far from unit length
};

// Checks a position (x, y, z) and a rotation (four components, in either
// of the orders the driver uses: the length does not depend on it), and
// normalises the rotation in place when it is accepted but off unit length.
inline PoseVerdict CheckPose(const float position[3], float rotation[4]) {
  // NaN fails every comparison, so one test per coordinate covers it too.
  if (!(std::fabs(position[0]) <= kPoseBoundMetres && std::fabs(position[1]) <= kPoseBoundMetres &&
        std::fabs(position[2]) <= kPoseBoundMetres)) {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(position[i])) {
        return PoseVerdict::kPositionNotFinite;
      }
    }
    return PoseVerdict::kPositionOutOfBounds;
  }
  const float squared = rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                        rotation[2] * rotation[2] + rotation[3] * rotation[3];
  if (!(squared >= kRotationLengthMin * kRotationLengthMin &&
        squared <= kRotationLengthMax * kRotationLengthMax)) {
    return PoseVerdict::kNotARotation;
  }
  if (std::fabs(squared - 1.0f) > kRotationUnitSlack) {
    const float scale = 1.0f / std::sqrt(squared);
    for (int i = 0; i < 4; ++i) {
      rotation[i] *= scale;
    }
  }
  return PoseVerdict::kAccepted;
}

// Whether all six components of two vectors are finite: x * 0 is 0 for
// every finite x and NaN for NaN and either infinity, so one comparison
// tells all six.
inline bool AllFinite(const float a[3], const float b[3]) {
  return a[0] * 0.0f + a[1] * 0.0f + a[2] * 0.0f + b[0] * 0.0f + b[1] * 0.0f + b[2] * 0.0f ==
         0.0f;
}

// Sets all three components to zero when one is not finite; returns whether
// it did.
inline bool ZeroIfNotFinite(float vector[3]) {
  // x - x is 0 for every finite x, NaN for NaN and for either infinity.
  if (vector[0] - vector[0] == 0.0f && vector[1] - vector[1] == 0.0f &&
      vector[2] - vector[2] == 0.0f) {
    return false;
  }
  vector[0] = vector[1] = vector[2] = 0.0f;
  return true;
}

inline const char* PoseVerdictText(PoseVerdict verdict) {
  switch (verdict) {
    case PoseVerdict::kAccepted: return "accepted";
    case PoseVerdict::kPositionNotFinite: return "position not finite";
    case PoseVerdict::kPositionOutOfBounds: return "position beyond 1000 m";
    case PoseVerdict::kNotARotation: return "rotation not a rotation";
  }
  return "unknown";
}

}  // namespace qiro
