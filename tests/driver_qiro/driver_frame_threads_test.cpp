// A kit that delivers from several threads at once (one thread per hand is a
// common design): every pose the host receives is one whole frame, and each
// frame reaches the host exactly once. Run under ThreadSanitizer in the
// thread build, and under wine in the Windows build.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "numbered_frame.h"
#include "bridge.h"
#include "controller.h"
#include "driver_test_support.h"
#include "host_context.h"

namespace {

using drivertest::DriverTest;

constexpr uint32_t kLeftId = 31;
constexpr uint32_t kRightId = 32;

using drivertest::NumberedFrame;
using test_support::WholeFrameOf;

struct ThreadsCase {
  int threads;
  uint32_t framesPerThread;
};

class FrameThreadsTest : public DriverTest, public ::testing::WithParamInterface<ThreadsCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    qiro::HostInterfaces::TakeContext(host.Context());
  }
};

TEST_P(FrameThreadsTest, EveryPoseIsOneWholeFrameAndEveryFrameArrivesOnce) {
  const ThreadsCase c = GetParam();
  const uint32_t total = static_cast<uint32_t>(c.threads) * c.framesPerThread;
  qiro::QIROTrackedDevice left("QIRO_Tracking_controller_Left", 1);
  qiro::QIROTrackedDevice right("QIRO_Tracking_controller_Right", 2);
  left.OnActivate(kLeftId);
  right.OnActivate(kRightId);
  qiro::ControllerSlots slots;
  qiro::QiroDevManager listener(&slots);
  slots.left.store(&left, std::memory_order_release);
  slots.right.store(&right, std::memory_order_release);
  host.Clear();

  // The kit's delivery threads: each takes the next frame number and
  // delivers that frame, all of them at once from the same start.
  std::atomic<uint32_t> next{1};
  std::atomic<int> ready{0};
  std::vector<std::thread> kit;
  for (int t = 0; t < c.threads; ++t) {
    kit.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < c.threads) {
        std::this_thread::yield();
      }
      for (uint32_t i = 0; i < c.framesPerThread; ++i) {
        const TrackingFrame frame = NumberedFrame(next.fetch_add(1));
        listener.OnTrackingFrame(&frame);
      }
    });
  }
  for (std::thread& thread : kit) {
    thread.join();
  }

  for (uint32_t id : {kLeftId, kRightId}) {
    std::vector<int> seen(total + 1, 0);
    uint32_t torn = 0, repeated = 0;
    for (const vr_host::HostCall& call : host.Calls()) {
      if (call.kind != "PoseChanged" || call.objectId != id) {
        continue;
      }
      const uint32_t k = WholeFrameOf(call.pose);
      if (k == 0 || k > total) {
        ++torn;
      } else if (seen[k]++ != 0) {
        ++repeated;
      }
    }
    uint32_t missing = 0;
    for (uint32_t k = 1; k <= total; ++k) {
      missing += seen[k] == 0 ? 1 : 0;
    }
    EXPECT_EQ(host.PoseCount(id), total) << "controller " << id;
    EXPECT_EQ(torn, 0u) << "controller " << id << ": poses mixed from two frames";
    EXPECT_EQ(repeated, 0u) << "controller " << id << ": frames handed over twice";
    EXPECT_EQ(missing, 0u) << "controller " << id << ": frames lost";
  }
  // One input state per frame and hand.
  EXPECT_EQ(vr::CurrentInputStateOf(left).packetNumber, total);
  EXPECT_EQ(vr::CurrentInputStateOf(right).packetNumber, total);
  EXPECT_EQ(host.Lines("AxisChanged").size(), 2u * total) << "one pad move per frame and hand";
}

INSTANTIATE_TEST_SUITE_P(Kits, FrameThreadsTest,
                         ::testing::Values(ThreadsCase{3, 3000}, ThreadsCase{2, 3000},
                                           ThreadsCase{8, 1000}),
                         [](const ::testing::TestParamInfo<ThreadsCase>& info) {
                           return std::to_string(info.param.threads) + "threads";
                         });

}  // namespace
