// The tracked device provider: Init and Cleanup with every call in order.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>
#include <string>

#include "driver_entry.h"
#include "driver_test_support.h"
#include "host_context.h"
#include "provider.h"
#include "qiro_standin.h"
#include "wait_timer.h"

namespace {

using drivertest::Concat;
using drivertest::DriverTest;
using drivertest::LinesWithoutFetches;
using drivertest::Repeated;

// Init writes this banner after its interface fetches and before any runtime call, so the expected
// sequences match it character for character.
const char kInitLine[] =
    "Log >>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider Init<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<";
const char kCleanupLine[] = "Log ===================Cleanup======================";

// What every Cleanup sends once fetches are filtered out: the banner, ten GameOver notifications,
// then the link closed; the same lines follow with or without an earlier Init.
std::vector<std::string> CleanupLines() {
  return Concat({{kCleanupLine},
                 Repeated("Runtime notify_Qiro_GameOver", 10),
                 {"Runtime close_Qiro_ZeroMQ"}});
}

// The provider is the single process-wide driver from ServerDriver(), so TearDown's Cleanup is
// what keeps each test from inheriting controllers or an open link from the one before.
class ProviderTest : public DriverTest {
 protected:
  void TearDown() override { provider.Cleanup(); }
  qiro::QIROServerDriver& provider = qiro::ServerDriver();
};

// Order checked: four interface fetches, the banner, listener registration, link open, left then
// right announcement, then ten GameBegin notifications.
TEST_F(ProviderTest, SuccessfulInitInOrder) {
  ASSERT_EQ(provider.Init(host.Context()), 0);
  EXPECT_EQ(host.Lines(),
            Concat({{"GetInterface IVRServerDriverHost_004", "GetInterface IVRSettings_002",
                     "GetInterface IVRProperties_001", "GetInterface IVRDriverLog_001", kInitLine,
                     "Runtime SetEventListener", "Runtime open_Qiro_ZeroMQ",
                     "AnnounceDevice QIRO_Tracking_controller_Left 2",
                     "AnnounceDevice QIRO_Tracking_controller_Right 2"},
                    Repeated("Runtime notify_Qiro_GameBegin", 10)}));

  ASSERT_NE(provider.LeftController(), nullptr);
  ASSERT_NE(provider.RightController(), nullptr);
  EXPECT_EQ(provider.LeftController()->Role(), 1);
  EXPECT_EQ(provider.RightController()->Role(), 2);
  // The host may hold announcements from earlier tests, so only the last two are compared, and
  // they must be the left and then the right controller.
  const std::vector<vr::ITrackedDeviceServerDriver*> announced = host.AnnouncedDevices();
  ASSERT_GE(announced.size(), 2u);
  EXPECT_EQ(std::vector<vr::ITrackedDeviceServerDriver*>(announced.end() - 2, announced.end()),
            (std::vector<vr::ITrackedDeviceServerDriver*>{provider.LeftController(),
                                                          provider.RightController()}));
  EXPECT_EQ(qiro_standin_listener(), static_cast<IQIROZQMEvent*>(provider.Listener()));
}

// Init's pauses, recorded instead of waited for (wait_timer.h), each with the
// host's last line when it was asked for.
const vr_host::RecordingHost* pausingHost = nullptr;
// Each entry holds the pause length in 100 ns ticks and the host's last line when the pause was
// asked for, or an empty string if the host had none yet.
std::vector<std::pair<int64_t, std::string>> initPauses;

// Reads pausingHost, so the test must set it before installing this recorder.
void RecordInitPause(int64_t ticks) {
  const std::vector<std::string> lines = pausingHost->Lines();
  initPauses.emplace_back(ticks, lines.empty() ? "" : lines.back());
}

// The runtime's interface asks for 10 ms between registering the listener
// and opening the link, and Init waits nowhere else.
TEST_F(ProviderTest, PausesTenMillisecondsBetweenListenerAndOpen) {
  pausingHost = &host;
  initPauses.clear();
  // SetPauseRecorder returns the recorder it replaces; nullptr here means no other test left one
  // installed.
  ASSERT_EQ(os::SetPauseRecorder(&RecordInitPause), nullptr);
  const int32_t result = provider.Init(host.Context());
  // Removed before the result is asserted, so a failing Init cannot leave the recorder in place
  // for later tests.
  os::SetPauseRecorder(nullptr);
  ASSERT_EQ(result, 0);
  // 10 ms is 100000 ticks of 100 ns; exactly one entry means Init pauses nowhere else.
  EXPECT_EQ(initPauses,
            (std::vector<std::pair<int64_t, std::string>>{{100000, "Runtime SetEventListener"}}))
      << "one pause of 10 ms in 100 ns ticks, right after the listener";
  const std::vector<std::string> lines = host.Lines();
  const auto listener = std::find(lines.begin(), lines.end(), "Runtime SetEventListener");
  ASSERT_NE(listener, lines.end());
  ASSERT_NE(listener + 1, lines.end());
  EXPECT_EQ(*(listener + 1), "Runtime open_Qiro_ZeroMQ");
}

// version is the interface the host refuses, code the result Init must return, fetches the lines
// that must begin the host's record.
struct WithheldCase {
  const char* version;
  int32_t code;
  std::vector<std::string> fetches;
};

class InitWithheldTest : public ProviderTest, public ::testing::WithParamInterface<WithheldCase> {};

// A failing Init must stop right after the failed fetch, so its whole record is the fetches; a
// tolerated gap still lets both controllers be announced.
TEST_P(InitWithheldTest, MissingInterfaceStopsBeforeAnythingStarts) {
  const WithheldCase& c = GetParam();
  host.Withhold(c.version);
  EXPECT_EQ(provider.Init(host.Context()), c.code);
  const std::vector<std::string> lines = host.Lines();
  ASSERT_GE(lines.size(), c.fetches.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.fetches.size()), c.fetches);
  if (c.code != 0) {
    EXPECT_EQ(lines, c.fetches) << "no log line, no runtime call, no announcement";
    EXPECT_EQ(provider.LeftController(), nullptr);
    EXPECT_EQ(provider.RightController(), nullptr);
  } else {
    EXPECT_EQ(host.Lines("AnnounceDevice").size(), 2u);
  }
}

// The host, settings and log interfaces are required (105); properties may be missing (0), and the
// log case shows properties are fetched before the log. Withholding the watchdog interface changes
// nothing, as it is never among the fetches.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, InitWithheldTest,
    ::testing::Values(
        WithheldCase{"IVRServerDriverHost_004", 105, {"GetInterface IVRServerDriverHost_004"}},
        WithheldCase{"IVRSettings_002",
                     105,
                     {"GetInterface IVRServerDriverHost_004", "GetInterface IVRSettings_002"}},
        WithheldCase{"IVRDriverLog_001",
                     105,
                     {"GetInterface IVRServerDriverHost_004", "GetInterface IVRSettings_002",
                      "GetInterface IVRProperties_001", "GetInterface IVRDriverLog_001"}},
        WithheldCase{"IVRProperties_001",
                     0,
                     {"GetInterface IVRServerDriverHost_004", "GetInterface IVRSettings_002",
                      "GetInterface IVRProperties_001", "GetInterface IVRDriverLog_001"}},
        WithheldCase{"IVRWatchdogHost_001",
                     0,
                     {"GetInterface IVRServerDriverHost_004", "GetInterface IVRSettings_002",
                      "GetInterface IVRProperties_001", "GetInterface IVRDriverLog_001"}}));

// Activation first, so Cleanup has to take down running controllers and not only announced ones.
TEST_F(ProviderTest, CleanupTakesEverythingDownInOrder) {
  ASSERT_EQ(provider.Init(host.Context()), 0);
  auto* left = provider.LeftController();
  auto* right = provider.RightController();
  EXPECT_EQ(left->OnActivate(3), 0);
  EXPECT_EQ(right->OnActivate(4), 0);
  host.Clear();

  provider.Cleanup();
  EXPECT_EQ(LinesWithoutFetches(host), CleanupLines());
  EXPECT_EQ(provider.LeftController(), nullptr);
  EXPECT_EQ(provider.RightController(), nullptr);

  // The link is closed: the runtime delivers nothing more.
  const TrackingFrame frame = drivertest::RestFrame();
  EXPECT_EQ(qiro_standin_push_frame(&frame), -1);
}

// Cleanup before any Init, and a second Cleanup after one, each still produce the full
// notification sequence rather than nothing.
TEST_F(ProviderTest, CleanupWithoutInitAndTwiceStillNotifiesTheRuntime) {
  provider.Cleanup();
  EXPECT_EQ(LinesWithoutFetches(host), CleanupLines());
  host.Clear();

  ASSERT_EQ(provider.Init(host.Context()), 0);
  provider.Cleanup();
  host.Clear();
  provider.Cleanup();
  EXPECT_EQ(LinesWithoutFetches(host), CleanupLines());
}

TEST_F(ProviderTest, InterfaceVersionsAndEmptySlots) {
  const std::vector<std::string> expected = {"IVRSettings_002",
                                             "ITrackedDeviceServerDriver_005",
                                             "IVRDisplayComponent_002",
                                             "IVRDriverDirectModeComponent_002",
                                             "IVRControllerComponent_001",
                                             "IVRCameraComponent_002",
                                             "IServerTrackedDeviceProvider_004",
                                             "IVRWatchdogProvider_001",
                                             "IVRVirtualDisplay_001"};
  // The same list on every call.
  for (int call = 1; call <= 2; ++call) {
    std::vector<std::string> texts;
    // The version list ends at a null entry; the loop depends on it, and two calls must yield the
    // same nine names.
    for (const char* const* versions = provider.InterfaceVersions(); *versions != nullptr;
         ++versions) {
      texts.push_back(*versions);
    }
    EXPECT_EQ(texts, expected) << "call " << call;
  }

  vr::IServerTrackedDeviceProvider& table = provider;
  // Without Init these calls must leave the host untouched, and Reserved4 must return false.
  table.Reserved3();
  EXPECT_FALSE(table.Reserved4());
  table.Reserved5();
  table.Reserved6();
  EXPECT_TRUE(host.Lines().empty());
}

// Fails the allocation of the controller with the role in `failingRole`.
int32_t failingRole = 0;
// Returns nullptr only for the chosen role (1 left, 2 right, as the Role checks show) and builds
// the other normally, so each case has one controller fail after the other may already exist.
qiro::QIROTrackedDevice* AllocateUnlessFailing(const char* serialNumber, int32_t role) {
  if (role == failingRole) {
    return nullptr;
  }
  return new (std::nothrow) qiro::QIROTrackedDevice(serialNumber, role);
}

class AllocationFailureTest : public ProviderTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  // The allocator is restored before the base Cleanup, so later tests allocate normally even if
  // this one fails midway.
  void TearDown() override {
    qiro::SetControllerAllocator(nullptr);
    ProviderTest::TearDown();
  }
};

// Whichever hand fails, Init must discard the controller already built and do nothing visible
// beyond the fetches.
TEST_P(AllocationFailureTest, LeavesNothingHalfStarted) {
  failingRole = GetParam();
  qiro::SetControllerAllocator(&AllocateUnlessFailing);
  EXPECT_EQ(provider.Init(host.Context()), qiro::kInitResourceFailure);
  EXPECT_TRUE(LinesWithoutFetches(host).empty()) << "no log, listener, link or announcement";
  EXPECT_EQ(provider.LeftController(), nullptr);
  EXPECT_EQ(provider.RightController(), nullptr);

  qiro::SetControllerAllocator(nullptr);
  host.Clear();
  // A second Init in the same process must succeed, so the failure leaves no state behind.
  EXPECT_EQ(provider.Init(host.Context()), 0) << "a later Init works again";
  EXPECT_EQ(host.Lines("AnnounceDevice").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Hands, AllocationFailureTest, ::testing::Values(1, 2));

TEST_F(ProviderTest, FramesFromTheRuntimeReachTheActiveControllers) {
  ASSERT_EQ(provider.Init(host.Context()), 0);
  provider.LeftController()->OnActivate(3);
  provider.RightController()->OnActivate(4);
  host.Clear();

  TrackingFrame frame = drivertest::RestFrame();
  // Button bit 0x1 on the left hand must reach the host as a touch and a press on the left
  // controller's id 3.
  frame.left.buttons = 0x1;
  frame.left.position[0] = 0.25f;
  // Non-zero angular velocities make this frame differ from the last one handed over, so both
  // poses are delivered.
  frame.leftAngularVelocity[1] = 1.0f;
  frame.right.position[0] = -0.25f;
  frame.rightAngularVelocity[1] = 1.0f;
  ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  const std::vector<vr_host::HostCall> calls = host.Calls();
  std::vector<std::string> lines;
  for (const auto& call : calls) {
    lines.push_back(call.line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ButtonTouched 3 32", "ButtonPressed 3 32",
                                             "PoseChanged 3 280", "PoseChanged 4 280"}));
  ASSERT_EQ(calls.size(), 4u);
  // x passes through unchanged, so left and right positions arrive with their own signs.
  EXPECT_EQ(calls[2].pose.position[0], 0.25);
  EXPECT_EQ(calls[3].pose.position[0], -0.25);
}

}  // namespace
