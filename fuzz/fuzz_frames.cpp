// Arbitrary tracking frames (NaN, infinities, any flag byte) into the
// listener, with two active controllers and a recording host: never a crash
// or undefined behaviour; the pose each controller hands the host is the one
// it answers CurrentPose with. Each input is a run of 380-byte frames (the
// last one padded with zeros), so that state across frames (turn-around,
// last handed-over angular velocity, pressed buttons) is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_cases.h"
#include "recording_host.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stdout, "frame path broken: %s\n", what);
    std::abort();
  }
}

struct Rig {
  Rig() : path(host.Context()) {}
  vr_host::RecordingHost host;
  quality::FramePath path;
};

Rig& TheRig() {
  static Rig* rig = new Rig();  // lives for the whole run
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  qiro::HostInterfaces::TakeContext(rig.host.Context());
  rig.host.Clear();
  for (size_t offset = 0; offset < size || offset == 0; offset += sizeof(TrackingFrame)) {
    TrackingFrame frame;
    std::memset(&frame, 0, sizeof frame);
    const size_t n = size - offset < sizeof frame ? size - offset : sizeof frame;
    if (n != 0) {
      std::memcpy(&frame, data + offset, n);
    }
    rig.path.Listener().OnTrackingFrame(&frame);
    if (size == 0) {
      break;
    }
  }
  // The last pose each controller handed the host is the one it keeps.
  const vr::PoseRecord* last[2] = {nullptr, nullptr};
  const std::vector<vr_host::HostCall> calls = rig.host.Calls();
  for (const vr_host::HostCall& call : calls) {
    if (call.kind == "PoseChanged" && (call.objectId == 1 || call.objectId == 2)) {
      last[call.objectId - 1] = &call.pose;
    }
  }
  qiro::QIROTrackedDevice* devices[2] = {&rig.path.Left(), &rig.path.Right()};
  for (int d = 0; d < 2; ++d) {
    if (last[d] == nullptr) {
      continue;
    }
    const vr::PoseRecord current = vr::CurrentPoseOf(*devices[d]);
    Check(std::memcmp(&current, last[d], sizeof current) == 0,
          "CurrentPose differs from the pose handed to the host");
  }
  // A haptic pulse of any duration from the input.
  if (size >= 2) {
    devices[data[0] & 1]->PulseHaptics(0, static_cast<uint16_t>(data[0] | (data[1] << 8)));
  }
  return 0;
}
