// Frames numbered so that a pose tells which frame it came from, whole: the
// in-process tests and the vendor-shaped kit (runtime_fixtures/kit_delivery.c)
// build frame k with both hands at (k/32, k/32-1, k/32-2), rotation stored
// (k/2^22, -k/2^22, 0, 1), velocity (k, 2k, 3k) and angular velocity
// (k, -k, k/2). Positions stay within the driver's 1000 m and rotations
// within its unit-length slack (qiro_pose_check.h) for k up to 20,000, so
// that each pose reaches the host bit for bit.
#pragma once

#include <cstdint>

#include "vr_records.h"

namespace test_support {

// The frame number of a pose made wholly from one numbered frame, as the
// driver hands it to the host (z and the rotation's w and z negated), else 0.
inline uint32_t WholeFrameOf(const vr::PoseRecord& pose) {
  const double p = pose.position[0];
  const double f = p * 32;
  const double t = f / 4194304;  // 2^22
  const bool whole = f >= 1 && pose.position[1] == p - 1 && pose.position[2] == -(p - 2) &&
                     pose.rotation[0] == -1 && pose.rotation[1] == t && pose.rotation[2] == -t &&
                     pose.rotation[3] == 0 && pose.velocity[0] == f && pose.velocity[1] == 2 * f &&
                     pose.velocity[2] == 3 * f && pose.angularVelocity[0] == f &&
                     pose.angularVelocity[1] == -f && pose.angularVelocity[2] == 0.5 * f &&
                     pose.trackingResult == 200 && pose.poseValid == 1 && pose.connected == 1;
  return whole ? static_cast<uint32_t>(f) : 0;
}

}  // namespace test_support
