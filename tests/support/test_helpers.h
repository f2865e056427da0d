// Small helpers that tests of several components share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vr_records.h"

namespace test_support {

// The driver folder the build lays out, <build>/driver/qiro, found from this
// test program's folder (<build>/bin); "" when that cannot be found.
std::string BuiltDriverFolder();

// `times` copies of `line`, for expected transcripts.
std::vector<std::string> Repeated(const std::string& line, int times);

// A pose handed to the host as one transcript line, numbers as %g:
// "Pose <id> <result> valid <v> connected <c> at x y z [rot w x y z ]vel x y z
// ang x y z", the rotation only where the test's cases depend on it.
enum class PoseRotation { kLeftOut, kShown };
std::string PoseLine(uint32_t id, const vr::PoseRecord& pose, PoseRotation rotation);

}  // namespace test_support
