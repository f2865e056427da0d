/*
 * Finds the build's driver folder from the program folder and writes expected transcript lines.
 * The driver folder is found by going up one level from the program folder. Pose lines spell out a
 * pose's fields in a fixed order, with numbers as %g.
 */
#include "test_helpers.h"

#include <cstdio>

#include "driver_library.h"

namespace test_support {

std::string BuiltDriverFolder() {
  std::string folder = vr_host::ProgramFolder();
  // Either separator counts, and the one found is reused for both added parts: C:\b\bin gives
  // C:\b\driver\qiro, and a folder with no separator gives "".
  const size_t slash = folder.find_last_of("\\/");
  if (slash == std::string::npos) {
    return std::string();
  }
  const char separator = folder[slash];
  folder.resize(slash);
  return folder + separator + "driver" + separator + "qiro";
}

std::vector<std::string> Repeated(const std::string& line, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), line);
}

namespace {

// " name" and each value, as %g.
template <size_t N>
std::string Values(const char* name, const double (&values)[N]) {
  std::string text = std::string(" ") + name;
  for (double v : values) {
    char number[32];
    std::snprintf(number, sizeof number, " %g", v);
    text += number;
  }
  return text;
}

}  // namespace

std::string PoseLine(uint32_t id, const vr::PoseRecord& pose, PoseRotation rotation) {
  return "Pose " + std::to_string(id) + " " + std::to_string(pose.trackingResult) + " valid " +
         std::to_string(pose.poseValid) + " connected " + std::to_string(pose.connected) +
         Values("at", pose.position) +
         (rotation == PoseRotation::kShown ? Values("rot", pose.rotation) : std::string()) +
         Values("vel", pose.velocity) + Values("ang", pose.angularVelocity);
}

}  // namespace test_support
