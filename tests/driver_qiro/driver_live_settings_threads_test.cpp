// Settings published while three kit threads deliver frames: every frame
// is served wholly with one snapshot (both hands moved by the offsets of
// the same one), and nothing races (ThreadSanitizer in the thread build).
#include <atomic>
#include <thread>
#include <vector>

#include "bridge.h"
#include "controller.h"
#include "driver_test_support.h"
#include "host_context.h"
#include "live_settings.h"

namespace {

using drivertest::DriverTest;

constexpr uint32_t kLeftId = 41;
constexpr uint32_t kRightId = 42;
constexpr int kThreads = 3;
constexpr uint32_t kFramesPerThread = 2000;

class LiveSettingsThreadsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    qiro::HostInterfaces::TakeContext(host.Context());
  }
};

// The loss check runs too, but on a clock that stands still: a loaded
// machine's pause between two frames must not turn into a loss here.
int64_t StillClock() { return 1000000; }

qiro::SettingsSnapshot Moved(float by, uint32_t lossMs) {
  qiro::Settings settings;
  for (int i = 0; i < 3; ++i) {
    settings.left.position[i] = by;
    settings.right.position[i] = by;
  }
  settings.trackingLossMs = lossMs;
  return qiro::MakeSnapshot(settings);
}

TEST_F(LiveSettingsThreadsTest, EveryFrameUsesOneSnapshotWhole) {
  const uint32_t total = kThreads * kFramesPerThread;
  const qiro::TrackingClock previous = qiro::SetTrackingClock(&StillClock);
  qiro::QIROTrackedDevice left("QIRO_Tracking_controller_Left", 1);
  qiro::QIROTrackedDevice right("QIRO_Tracking_controller_Right", 2);
  left.OnActivate(kLeftId);
  right.OnActivate(kRightId);
  qiro::ControllerSlots slots;
  qiro::QiroDevManager listener(&slots);
  const qiro::SettingsSnapshot still = Moved(0.0f, 500);
  const qiro::SettingsSnapshot moved = Moved(0.5f, 1000);
  listener.Configure(&still);
  slots.left.store(&left, std::memory_order_release);
  slots.right.store(&right, std::memory_order_release);
  host.Clear();

  std::atomic<uint32_t> next{1};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (uint32_t i = 0; i < kFramesPerThread; ++i) {
        const TrackingFrame frame = drivertest::NumberedFrame(next.fetch_add(1));
        listener.OnTrackingFrame(&frame);
      }
      running.fetch_sub(1);
    });
  }
  // The watcher's part: a new snapshot every 100 frames, and the host's
  // per-frame check between.
  threads.emplace_back([&] {
    uint32_t published = 0;
    bool isMoved = false;
    while (running.load() > 0) {
      const uint32_t at = next.load() / 100;
      if (at != published) {
        published = at;
        isMoved = !isMoved;
        listener.Publish(isMoved ? &moved : &still);
      }
      listener.CheckTracking();
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }
  qiro::SetTrackingClock(previous);

  // Frame k (its velocity x; its hands at x = k/32) -> how far each hand
  // was moved.
  std::vector<double> leftBy(total + 1, -1.0), rightBy(total + 1, -1.0);
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind != "PoseChanged") {
      continue;
    }
    const double k = call.pose.velocity[0];
    ASSERT_TRUE(k >= 1 && k <= total) << call.line;
    (call.objectId == kLeftId ? leftBy : rightBy)[static_cast<uint32_t>(k)] =
        call.pose.position[0] - k / 32.0;
  }
  uint32_t mixed = 0, withMoved = 0;
  for (uint32_t k = 1; k <= total; ++k) {
    ASSERT_TRUE(leftBy[k] == 0.0 || leftBy[k] == 0.5) << "frame " << k << ": " << leftBy[k];
    mixed += leftBy[k] != rightBy[k] ? 1 : 0;
    withMoved += leftBy[k] == 0.5 ? 1 : 0;
  }
  EXPECT_EQ(mixed, 0u) << "frames served half with one snapshot, half with another";
  RecordProperty("frames_with_the_moved_snapshot", static_cast<int>(withMoved));
}

}  // namespace
