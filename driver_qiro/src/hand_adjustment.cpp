/*
 * Turns the user's per-hand offsets into the adjustment the frame path applies: it copies the
 * position offset, flagging a move when any coordinate is non-zero, and composes the three angles
 * into one quaternion only when any angle is non-zero, otherwise leaving the identity.
 */
#include "hand_adjustment.h"

#include <cmath>

#include "rotation.h"

namespace qiro {
namespace {

// In double, so that the float result is the nearest one.
using Rotation = Quaternion<double>;

// Axis 0, 1 or 2 is x, y or z; half the angle in radians gives w its cosine and the axis component
// its sine. Example: 180 degrees about y gives about (0, 0, 1, 0).
Rotation About(int axis, double degrees) {
  const double half = degrees * 3.14159265358979323846 / 360.0;
  Rotation q{std::cos(half), 0.0, 0.0, 0.0};
  const double s = std::sin(half);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

}  // namespace

HandAdjustment MakeHandAdjustment(const HandOffsets& offsets) {
  HandAdjustment adjustment;
  for (int i = 0; i < 3; ++i) {
    adjustment.position[i] = offsets.position[i];
    if (offsets.position[i] != 0.0f) {
      adjustment.move = true;
    }
    if (offsets.rotation[i] != 0.0f) {
      adjustment.turn = true;
    }
  }
  if (adjustment.turn) {
    const Rotation q =
        Multiply(Multiply(About(0, offsets.rotation[0]), About(1, offsets.rotation[1])),
                 About(2, offsets.rotation[2]));
    adjustment.rotation[0] = static_cast<float>(q.w);
    adjustment.rotation[1] = static_cast<float>(q.x);
    adjustment.rotation[2] = static_cast<float>(q.y);
    adjustment.rotation[3] = static_cast<float>(q.z);
  }
  return adjustment;
}

}  // namespace qiro
