// The real driver library, loaded from its driver folder with the stand-in
// qiroRuntime beside it, through one full life as the VR runtime drives it:
// load, factory, Init, activation of both controllers, frames from the
// synthetic motion (turn-around included) while host threads read poses,
// haptic pulses, Cleanup, unload.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller_property_writes.h"
#include "driver_library.h"
#include "qiro_standin.h"
#include "reader_threads.h"
#include "recording_host.h"
#include "runtime_observer.h"
#include "test_helpers.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using test_support::BuiltDriverFolder;
using test_support::Repeated;

template <typename Function>
Function RuntimeFunction(const vr_host::DriverLibrary& library, const char* name) {
  return reinterpret_cast<Function>(library.RuntimeSymbol(name));
}

// Waits for a count or an event; the limit only turns a hang into a failure.
bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(DriverLife, LoadInitActivateStreamPulseCleanupUnload) {
  vr_host::RecordingHost host;
  vr_host::DriverLibrary library;
  const std::string path = vr_host::DriverLibraryPath(BuiltDriverFolder(), "qiro");
  ASSERT_TRUE(library.Load(path)) << library.Error();

  // The stand-in beside the driver is the one the driver bound to.
  ASSERT_TRUE(vr_host::ObserveRuntime(library, &host));
  const auto configure =
      RuntimeFunction<int32_t (*)(const char*)>(library, "qiro_standin_configure");
  const auto setRate = RuntimeFunction<void (*)(double)>(library, "qiro_standin_set_rate");
  const auto framesDelivered =
      RuntimeFunction<uint64_t (*)()>(library, "qiro_standin_frames_delivered");
  const auto listener = RuntimeFunction<IQIROZQMEvent* (*)()>(library, "qiro_standin_listener");
  ASSERT_TRUE(configure && setRate && framesDelivered && listener);
  ASSERT_EQ(configure("synthetic"), 0);
  setRate(0.0);  // as fast as the driver takes them

  // Factory.
  int32_t code = 0;
  auto* provider = static_cast<vr::IServerTrackedDeviceProvider*>(
      library.Create(vr::kServerTrackedDeviceProviderVersion, &code));
  auto* watchdog =
      static_cast<vr::IVRWatchdogProvider*>(library.Create(vr::kWatchdogProviderVersion, &code));
  ASSERT_NE(provider, nullptr);
  ASSERT_NE(watchdog, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(library.Create("IServerTrackedDeviceProvider_003", &code), nullptr);
  EXPECT_EQ(code, 105);

  // Init: listener registered, link opened, both controllers announced,
  // game-begin notices.
  ASSERT_EQ(provider->Init(host.Context()), 0);
  EXPECT_NE(listener(), nullptr);
  std::vector<std::string> expected = {
      "Log >>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider "
      "Init<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<",
      "Runtime SetEventListener", "Runtime open_Qiro_ZeroMQ",
      "AnnounceDevice QIRO_Tracking_controller_Left 2",
      "AnnounceDevice QIRO_Tracking_controller_Right 2"};
  for (const std::string& line : Repeated("Runtime notify_Qiro_GameBegin", 10)) {
    expected.push_back(line);
  }
  EXPECT_THAT(host.Lines("Log Runtime AnnounceDevice"), ElementsAreArray(expected));
  const std::vector<vr::ITrackedDeviceServerDriver*> devices = host.AnnouncedDevices();
  ASSERT_EQ(devices.size(), 2u);

  // Activation, with object ids of the host's own.
  const uint32_t ids[2] = {11, 12};
  EXPECT_EQ(devices[0]->OnActivate(ids[0]), 0);
  EXPECT_EQ(devices[1]->OnActivate(ids[1]), 0);
  std::vector<std::string> writes = drivertest::PropertyWrites(
      vr_host::RecordingHost::ContainerFor(ids[0]), drivertest::Hand::kLeft);
  for (const std::string& line : drivertest::PropertyWrites(
           vr_host::RecordingHost::ContainerFor(ids[1]), drivertest::Hand::kRight)) {
    writes.push_back(line);
  }
  EXPECT_EQ(host.Lines("WriteProperty"), writes);
  EXPECT_THAT(host.Lines("ContainerOf"), ElementsAre("ContainerOf 11", "ContainerOf 12"));

  // The watchdog runs beside it, as in the real host.
  ASSERT_EQ(watchdog->Init(host.Context()), 0);

  // Frames stream while two host threads read poses and input states.
  std::atomic<int> inconsistentReads{0};
  vr_host::ReaderThreads readers;
  ASSERT_TRUE(readers.Start(
      {{devices[0], vr_host::ControllerComponentOf(devices[0])},
       {devices[1], vr_host::ControllerComponentOf(devices[1])}},
      2, 0,
      [&inconsistentReads](size_t, const vr::PoseRecord& pose, const vr::InputStateRecord& input) {
        // The reader takes the pose first, the input state second;
        // the driver stores an update's input state before its pose.
        // So a valid pose means the input state read after it holds
        // a packet, and valid and connected always go together.
        if ((pose.poseValid == 1 && input.packetNumber == 0) || pose.poseValid != pose.connected) {
          inconsistentReads.fetch_add(1);
        }
      }));
  // Past the start of the synthetic turn-around phase (12 s of motion at 90
  // frames per second) and well into it.
  const uint64_t wanted = 90 * 14;
  // The readers are at work meanwhile, however they were scheduled.
  ASSERT_TRUE(WaitUntil([&] { return framesDelivered() >= wanted && readers.PoseReads() >= 100; }))
      << framesDelivered() << " frames delivered, " << readers.PoseReads() << " poses read";

  // Haptics through the controller component, as the host finds it.
  for (int hand = 0; hand < 2; ++hand) {
    vr::IVRControllerComponent* component =
        vr_host::ControllerComponentOf(devices[static_cast<size_t>(hand)]);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->PulseHaptics(0, hand == 0 ? 2000 : 40));
  }
  EXPECT_THAT(host.Lines("Runtime"),
              testing::IsSupersetOf({"Runtime set_Qiro_TriggerHapticPulse 1 100",
                                     "Runtime set_Qiro_TriggerHapticPulse 2 51"}));

  // The host stops reading before Cleanup destroys the controllers.
  readers.Stop();
  EXPECT_GT(readers.PoseReads(), 0u);
  EXPECT_EQ(inconsistentReads.load(), 0);

  // Cleanup: game over, link closed, controllers gone; nothing arrives after.
  watchdog->Cleanup();
  host.Clear();
  provider->Cleanup();
  expected = {"Log ===================Cleanup======================"};
  for (const std::string& line : Repeated("Runtime notify_Qiro_GameOver", 10)) {
    expected.push_back(line);
  }
  expected.push_back("Runtime close_Qiro_ZeroMQ");
  EXPECT_THAT(host.Lines("Log Runtime"), ElementsAreArray(expected));
  const uint64_t posesAtCleanup = host.PoseCount(ids[0]) + host.PoseCount(ids[1]);
  const uint64_t framesAtCleanup = framesDelivered();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(framesDelivered(), framesAtCleanup) << "frames after close";
  EXPECT_EQ(host.PoseCount(ids[0]) + host.PoseCount(ids[1]), posesAtCleanup);

  // Unload: the provider's destructor runs the cleanup steps once more.
  host.Clear();
  library.Unload();
  EXPECT_FALSE(library.Loaded());
  EXPECT_THAT(host.Lines("Log Runtime"), ElementsAreArray(expected));
}

// Poses and events that the first part of a life delivered, looked at in
// detail: both controllers moved, buttons and axes came through, and the
// turn-around put the hands behind the head.
TEST(DriverLife, PosesAndEventsReachTheHost) {
  vr_host::RecordingHost host;
  vr_host::DriverLibrary library;
  ASSERT_TRUE(library.Load(vr_host::DriverLibraryPath(BuiltDriverFolder(), "qiro")))
      << library.Error();
  const auto configure =
      RuntimeFunction<int32_t (*)(const char*)>(library, "qiro_standin_configure");
  const auto setRate = RuntimeFunction<void (*)(double)>(library, "qiro_standin_set_rate");
  const auto framesDelivered =
      RuntimeFunction<uint64_t (*)()>(library, "qiro_standin_frames_delivered");
  ASSERT_TRUE(configure && setRate && framesDelivered);
  ASSERT_EQ(configure("synthetic"), 0);
  setRate(0.0);

  auto* provider = static_cast<vr::IServerTrackedDeviceProvider*>(
      library.Create(vr::kServerTrackedDeviceProviderVersion, nullptr));
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->Init(host.Context()), 0);
  const std::vector<vr::ITrackedDeviceServerDriver*> devices = host.AnnouncedDevices();
  ASSERT_EQ(devices.size(), 2u);
  devices[0]->OnActivate(1);
  devices[1]->OnActivate(2);
  // Frames flow from Init on, so the host's share starts anywhere in the
  // 20 s motion cycle; 24 s of motion from there always hold a whole
  // turn-around phase (4 s of every cycle).
  const uint64_t start = framesDelivered();
  ASSERT_TRUE(WaitUntil([&] { return framesDelivered() >= start + 90 * 24; }));
  provider->Cleanup();

  int behind[3] = {0, 0, 0};
  int inFront[3] = {0, 0, 0};
  int buttonEvents = 0;
  int axisEvents = 0;
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind == "PoseChanged") {
      ASSERT_TRUE(call.objectId == 1 || call.objectId == 2) << call.line;
      EXPECT_EQ(call.number, 280u);
      EXPECT_EQ(call.pose.trackingResult, 200);
      // In front of the head is the host's -z; the turn-around mirrors the
      // hands through the head, to +z.
      if (call.pose.position[2] < -0.1) {
        ++inFront[call.objectId];
      }
      if (call.pose.position[2] > 0.1) {
        ++behind[call.objectId];
      }
    } else if (call.kind.compare(0, 6, "Button") == 0) {
      ++buttonEvents;
    } else if (call.kind == "AxisChanged") {
      ++axisEvents;
    }
  }
  for (int id = 1; id <= 2; ++id) {
    EXPECT_GT(inFront[id], 900) << "controller " << id;
    EXPECT_GT(behind[id], 90) << "controller " << id << " during the turn-around";
  }
  EXPECT_GT(buttonEvents, 8);
  EXPECT_GT(axisEvents, 8);
}

}  // namespace
