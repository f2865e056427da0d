#include "hand_adjustment.h"

#include <cmath>

namespace qiro {
namespace {

// w, x, y, z; in double, so that the float result is the nearest one.
struct Quaternion {
  double w, x, y, z;
};

Quaternion Product(const Quaternion& a, const Quaternion& b) {
  return Quaternion{
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion About(int axis, double degrees) {
  const double half = degrees * 3.14159265358979323846 / 360.0;
  Quaternion q{std::cos(half), 0.0, 0.0, 0.0};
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
    const Quaternion q =
        Product(Product(About(0, offsets.rotation[0]), About(1, offsets.rotation[1])),
                About(2, offsets.rotation[2]));
    adjustment.rotation[0] = static_cast<float>(q.w);
    adjustment.rotation[1] = static_cast<float>(q.x);
    adjustment.rotation[2] = static_cast<float>(q.y);
    adjustment.rotation[3] = static_cast<float>(q.z);
  }
  return adjustment;
}

}  // namespace qiro
