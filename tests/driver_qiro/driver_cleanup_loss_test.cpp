// Cleanup while the host's loss check (slot 3, on another host thread) is
// reporting the controllers lost after a silence: the check holds the claim
// and writes the controllers' records between its calls to the host, so
// Cleanup must not destroy a controller until the check has let go. Here
// the check is held inside its first host call (the left hand letting go of
// its trigger) until Cleanup has closed the link; a Cleanup that destroyed
// the controllers at once would leave the check writing to freed memory
// (ASan: heap-use-after-free; TSan: a race with the delete).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bridge.h"
#include "driver_entry.h"
#include "driver_test_support.h"
#include "provider.h"
#include "qiro_standin.h"

namespace {

std::atomic<int64_t> g_now{1000000};
int64_t TestClock() { return g_now.load(); }

class CleanupLossTest : public drivertest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    previousClock_ = qiro::SetTrackingClock(&TestClock);
  }
  void TearDown() override {
    host.SetCallHook(nullptr);
    qiro::SetTrackingClock(previousClock_);
  }

  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  qiro::TrackingClock previousClock_ = nullptr;
};

TEST_F(CleanupLossTest, CleanupWaitsForALossCheckInProgress) {
  ASSERT_EQ(provider.Init(host.Context()), 0);
  provider.LeftController()->OnActivate(1);
  provider.RightController()->OnActivate(2);
  TrackingFrame frame = drivertest::RestFrame();
  frame.left.buttons = kQiroButtonTrigger;  // held, so the loss first lets go of it
  frame.leftAngularVelocity[1] = 1.0f;
  frame.rightAngularVelocity[1] = 1.0f;
  ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  g_now.fetch_add(qiro::kTrackingLossLimitMs + 1);  // the kit falls silent

  std::mutex mutex;
  std::condition_variable changed;
  bool checkInside = false;
  bool linkClosed = false;
  host.SetCallHook([&](const vr_host::HostCall& call) {
    std::unique_lock<std::mutex> lock(mutex);
    if (call.kind == "ButtonReleased" && !checkInside) {
      checkInside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return linkClosed; });
    } else if (call.text == "close_Qiro_ZeroMQ") {
      linkClosed = true;
      changed.notify_all();
    }
  });

  std::thread check([&] { static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3(); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return checkInside; });
  }
  std::thread cleanup([&] { provider.Cleanup(); });
  check.join();
  cleanup.join();
  host.SetCallHook(nullptr);

  // The check finished its report on live controllers: both hands lost.
  int lost = 0;
  for (const vr_host::HostCall& call : host.Calls()) {
    lost += call.kind == "PoseChanged" && call.pose.trackingResult == 201 ? 1 : 0;
  }
  EXPECT_EQ(lost, 2);
  EXPECT_EQ(provider.LeftController(), nullptr);
  EXPECT_EQ(provider.RightController(), nullptr);
}

}  // namespace
