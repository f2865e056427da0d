// The driver's threads together: the tracking thread writing poses and input
// states while host threads read them, and whole Init/Cleanup cycles while
// the runtime streams frames. Run under ThreadSanitizer in the thread build.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "bridge.h"
#include "button_masks.h"
#include "controller.h"
#include "driver_entry.h"
#include "driver_test_support.h"
#include "host_context.h"
#include "provider.h"
#include "qiro_standin.h"
#include "reader_threads.h"

namespace {

using drivertest::DriverTest;

// The numbered frame k with buttons and pad touch from k as well, so that an
// input state mixed from two frames shows too.
TrackingFrame CounterFrame(uint32_t k) {
  TrackingFrame frame = drivertest::NumberedFrame(k);
  for (QiroControllerRecord* hand : {&frame.left, &frame.right}) {
    hand->buttons = static_cast<int32_t>(k & 0x1F);
    hand->padTouched = static_cast<int32_t>(k & 1);
  }
  return frame;
}

uint64_t PressedFor(uint32_t k) { return test_support::kPressedForButtonBits[k & 0x1Fu]; }

// True when the pose is the initial one or comes wholly from one frame k;
// `k` receives it (0 for the initial pose).
bool PoseIsWhole(const vr::PoseRecord& pose, double* k) {
  const vr::PoseRecord initial = qiro::InitialPose();
  if (pose.poseValid == 0) {
    *k = 0;
    return std::memcmp(&pose, &initial, sizeof pose) == 0;
  }
  const double p = pose.position[0];
  const double f = p * 32;
  const double t = f / 4194304;  // 2^22
  *k = f;
  return std::memcmp(&pose, &initial, offsetof(vr::PoseRecord, position)) == 0 &&
         pose.position[1] == p - 1 && pose.position[2] == -(p - 2) && pose.rotation[0] == -1 &&
         pose.rotation[1] == t && pose.rotation[2] == -t && pose.rotation[3] == 0 &&
         pose.velocity[0] == f && pose.velocity[1] == 2 * f && pose.velocity[2] == 3 * f &&
         pose.angularVelocity[0] == f && pose.angularVelocity[1] == -f &&
         pose.angularVelocity[2] == 0.5 * f && pose.trackingResult == 200 && pose.connected == 1;
}

bool InputIsWhole(const vr::InputStateRecord& state, uint32_t firstFrame) {
  if (state.packetNumber == 0) {
    const vr::InputStateRecord zero{};
    return std::memcmp(&state, &zero, sizeof state) == 0;
  }
  const uint32_t k = state.packetNumber + firstFrame - 1;  // one update per frame
  const float f = static_cast<float>(k);
  const uint64_t pressed = PressedFor(k);
  return state.axes[0].x == f && state.axes[0].y == -f &&
         state.axes[1].x == ((k & 2u) ? 1.0f : 0.0f) && state.pressedButtons == pressed &&
         state.touchedButtons == (pressed | ((k & 1u) ? uint64_t{1} << 32 : 0));
}

class ConcurrencyTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    host.SetRecordPoses(false);
    qiro::HostInterfaces::TakeContext(host.Context());
  }
};

TEST_F(ConcurrencyTest, HostThreadsNeverSeeAHalfWrittenRecord) {
  qiro::QIROTrackedDevice left("QIRO_Tracking_controller_Left", 1);
  qiro::QIROTrackedDevice right("QIRO_Tracking_controller_Right", 2);
  left.OnActivate(21);
  right.OnActivate(22);
  qiro::ControllerSlots slots;
  qiro::QiroDevManager bridge(&slots);
  slots.left.store(&left, std::memory_order_release);
  slots.right.store(&right, std::memory_order_release);

  constexpr uint32_t kFrames = 20000;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> torn{0}, backwards{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      double lastK[2] = {0, 0};
      qiro::QIROTrackedDevice* devices[2] = {&left, &right};
      while (!done.load(std::memory_order_acquire)) {
        for (int d = 0; d < 2; ++d) {
          double k = 0;
          if (!PoseIsWhole(vr::CurrentPoseOf(*devices[d]), &k)) {
            torn.fetch_add(1);
          }
          if (k < lastK[d]) {
            backwards.fetch_add(1);
          }
          lastK[d] = k;
          if (!InputIsWhole(vr::CurrentInputStateOf(*devices[d]), 1)) {
            torn.fetch_add(1);
          }
          reads.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  // The readers are under way before the first frame, however they were
  // scheduled (the limit only turns a hang into a failure).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (reads.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This thread plays the tracking runtime's delivery thread.
  for (uint32_t k = 1; k <= kFrames; ++k) {
    const TrackingFrame frame = CounterFrame(k);
    bridge.OnTrackingFrame(&frame);
  }
  done.store(true, std::memory_order_release);
  for (std::thread& reader : readers) {
    reader.join();
  }

  EXPECT_EQ(torn.load(), 0u);
  EXPECT_EQ(backwards.load(), 0u) << "a reader never sees an older pose after a newer one";
  EXPECT_GT(reads.load(), 0u);
  double k = 0;
  EXPECT_TRUE(PoseIsWhole(vr::CurrentPoseOf(left), &k));
  EXPECT_EQ(k, kFrames);
  EXPECT_EQ(host.PoseCount(21), kFrames);
  EXPECT_EQ(host.PoseCount(22), kFrames);
}

TEST_F(ConcurrencyTest, InitCleanupCyclesWhileTheRuntimeStreams) {
  auto& provider = qiro::ServerDriver();
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0);  // as fast as the listener takes them

  for (int cycle = 0; cycle < 8; ++cycle) {
    host.Clear();
    const uint64_t framesBefore = qiro_standin_frames_delivered();
    ASSERT_EQ(provider.Init(host.Context()), 0);
    const std::vector<vr::ITrackedDeviceServerDriver*> announced = host.AnnouncedDevices();
    ASSERT_GE(announced.size(), 2u);
    // The host activates the two controllers it was just given, from its own
    // threads, while frames already arrive.
    auto* left = announced[announced.size() - 2];
    auto* right = announced[announced.size() - 1];
    std::thread activateLeft([&] { left->OnActivate(static_cast<uint32_t>(100 + 2 * cycle)); });
    right->OnActivate(static_cast<uint32_t>(101 + 2 * cycle));
    activateLeft.join();

    vr_host::ReaderThreads readers;
    std::atomic<uint64_t> invalid{0};
    ASSERT_TRUE(readers.Start({{left, vr_host::ControllerComponentOf(left)},
                               {right, vr_host::ControllerComponentOf(right)}},
                              2, 0,
                              [&](size_t, const vr::PoseRecord& pose, const vr::InputStateRecord&) {
                                if (pose.poseValid > 1 || pose.connected > 1) {
                                  invalid.fetch_add(1);
                                }
                              }));
    // Poses, frames and reads, however the threads were scheduled; the limit
    // only turns a hang into a failure.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    bool streamed = false;
    while (!(streamed = host.PoseCount(static_cast<uint32_t>(100 + 2 * cycle)) >= 50 &&
                        qiro_standin_frames_delivered() >= framesBefore + 100 &&
                        readers.PoseReads() >= 100) &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    readers.Stop();  // the host stops reading before it cleans up
    EXPECT_TRUE(streamed) << "cycle " << cycle << ": "
                          << host.PoseCount(static_cast<uint32_t>(100 + 2 * cycle)) << " poses, "
                          << readers.PoseReads() << " reads";
    EXPECT_EQ(invalid.load(), 0u);
    provider.Cleanup();
    EXPECT_EQ(provider.LeftController(), nullptr);
  }
  ASSERT_EQ(qiro_standin_configure("push"), 0);
}

}  // namespace
