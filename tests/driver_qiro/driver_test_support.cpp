#include "driver_test_support.h"

#include <cstring>

#include "host_context.h"
#include "qiro_standin.h"
#include "runtime_observer.h"

namespace drivertest {

vr_host::RecordingHost& ProcessHost() {
  // The lambda runs once, on the first call, under the static-initialisation guard; later calls
  // only return the same pointer.
  static vr_host::RecordingHost* const host = [] {
    auto* created = new vr_host::RecordingHost();
    vr_host::ObserveLinkedRuntime(created);
    qiro_standin_configure("push");
    // The driver keeps the first log interface it is handed for good: make it
    // this host's, whichever host a test initialises the driver with first.
    qiro::SetLogSinkIfUnset(static_cast<vr::IVRDriverLog*>(
        created->Context()->GetGenericInterface(vr::kDriverLogVersion, nullptr)));
    // Clearing drops whatever the setup above recorded, such as the log interface fetch, so no
    // test sees those calls.
    created->Clear();
    return created;
  }();
  return *host;
}

std::vector<std::string> LinesWithoutFetches(const vr_host::RecordingHost& host) {
  std::vector<std::string> lines;
  for (const vr_host::HostCall& call : host.Calls()) {
    // rfind with position 0 only matches at the start, so this is a prefix test for fetch lines.
    if (call.line.rfind("GetInterface ", 0) != 0) {
      lines.push_back(call.line);
    }
  }
  return lines;
}

void DriverTest::SetUp() {
  for (const char* version :
       {vr::kServerDriverHostVersion, vr::kPropertiesVersion, vr::kDriverLogVersion,
        vr::kWatchdogHostVersion, vr::kSettingsVersion}) {
    // The host is shared by every test, so an interface a previous test withheld is offered again
    // here.
    host.Withhold(version, false);
  }
  host.SetRecordPoses(true);
  host.SetPropertyError(0);
  // Clearing comes last so each test starts with no recorded calls, including any left by the
  // previous test.
  host.Clear();
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TrackingFrame RestFrame() {
  TrackingFrame frame;
  // Zeroing the whole struct also clears any padding and every field not set below.
  std::memset(&frame, 0, sizeof frame);
  // Index 3 is w (see SetRotation's x, y, z, w order), so (0, 0, 0, 1) is the identity rotation.
  frame.left.rotation[3] = 1.0f;
  frame.right.rotation[3] = 1.0f;
  return frame;
}

void SetRotation(QiroControllerRecord& hand, float x, float y, float z, float w) {
  hand.rotation[0] = x;
  hand.rotation[1] = y;
  hand.rotation[2] = z;
  hand.rotation[3] = w;
}

TrackingFrame NumberedFrame(uint32_t k) {
  TrackingFrame frame = RestFrame();
  const float f = static_cast<float>(k);
  for (QiroControllerRecord* hand : {&frame.left, &frame.right}) {
    // Dividing by powers of two keeps the values exact; k = 3 gives positions 0.09375, -0.90625
    // and -1.90625.
    const float p = f / 32.0f;
    // The rotation stays close to identity: k = 1 gives x = 2^-22, about 2.4e-7.
    const float t = f / 4194304.0f;  // 2^22
    hand->position[0] = p;
    hand->position[1] = p - 1.0f;
    hand->position[2] = p - 2.0f;
    SetRotation(*hand, t, -t, 0.0f, 1.0f);
    hand->pad[0] = f;
    hand->pad[1] = -f;
  }
  for (float* velocity : {frame.leftVelocity, frame.rightVelocity}) {
    velocity[0] = f;
    velocity[1] = 2.0f * f;
    velocity[2] = 3.0f * f;
  }
  for (float* angular : {frame.leftAngularVelocity, frame.rightAngularVelocity}) {
    angular[0] = f;
    angular[1] = -f;
    angular[2] = 0.5f * f;
  }
  return frame;
}

}  // namespace drivertest
