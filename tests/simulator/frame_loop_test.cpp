// The host's own frame loop against a stop: a stop ends the pacer's wait
// between frames, so the loop returns without sleeping out its period.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "run/runtime_frames.h"
#include "vr_driver_interfaces.h"

namespace sim {
namespace {

// Counts the per-frame calls the loop makes; nothing else is called.
class CountingProvider : public vr::IServerTrackedDeviceProvider {
 public:
  int32_t Init(vr::IVRDriverContext*) override { return 0; }
  void Cleanup() override {}
  const char* const* InterfaceVersions() override { return nullptr; }
  void Reserved3() override { frames.fetch_add(1); }
  bool Reserved4() override { return false; }
  void Reserved5() override {}
  void Reserved6() override {}

  std::atomic<int> frames{0};
};

// One frame an hour: after its first frame the loop sleeps toward the next,
// and only the stop's wake can end that sleep (a stop seen only at the next
// tick would hold Stop for the hour, past the test's timeout). Twice, since a
// loop is started again after a stop.
TEST(RuntimeFrameLoop, AStopEndsTheWaitForTheNextFrame) {
  CountingProvider provider;
  RuntimeFrameLoop loop;
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(loop.Start(&provider, 1.0 / 3600.0));
    while (provider.frames.load() < round) {
      std::this_thread::yield();
    }
    loop.Stop();
    EXPECT_EQ(provider.frames.load(), round) << "a frame ran after the stop";
  }
}

}  // namespace
}  // namespace sim
