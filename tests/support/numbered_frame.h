// Frames numbered so that a pose tells which frame it came from, whole: the
// in-process tests and the vendor-shaped kit (runtime_fixtures/kit_delivery.c)
// build frame k with both hands at (k, k+1, k+2), rotation stored
// (k, -k, k+3, k+4), velocity (k, 2k, 3k) and angular velocity (k, -k, k/2).
#pragma once

#include <cstdint>

#include "vr_records.h"

namespace test_support {

// The frame number of a pose made wholly from one numbered frame, as the
// driver hands it to the host (z and the rotation's w and z negated), else 0.
inline uint32_t WholeFrameOf(const vr::PoseRecord& pose) {
  const double f = pose.position[0];
  const bool whole = f >= 1 && pose.position[1] == f + 1 && pose.position[2] == -(f + 2) &&
                     pose.rotation[0] == -(f + 4) && pose.rotation[1] == f &&
                     pose.rotation[2] == -f && pose.rotation[3] == -(f + 3) &&
                     pose.velocity[0] == f && pose.velocity[1] == 2 * f &&
                     pose.velocity[2] == 3 * f && pose.angularVelocity[0] == f &&
                     pose.angularVelocity[1] == -f && pose.angularVelocity[2] == 0.5 * f &&
                     pose.trackingResult == 200 && pose.poseValid == 1 && pose.connected == 1;
  return whole ? static_cast<uint32_t>(f) : 0;
}

}  // namespace test_support
