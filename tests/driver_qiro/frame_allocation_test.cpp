// The frame path and the host's reads make no heap allocation: a frame is
// one copy and a fixed amount of arithmetic, on the tracking runtime's
// thread, at the tracking rate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "allocation_counter.h"
#include "frame_cases.h"
#include "null_host.h"

namespace {

using quality::FrameCase;

class FrameAllocationTest : public ::testing::TestWithParam<FrameCase> {
 protected:
  // NullHost counts poses; FramePath connects the listener and controllers to this host.
  quality::NullHost host;
};

TEST_P(FrameAllocationTest, NoFrameAllocates) {
  quality::FramePath path(host.Context());
  // The two variants alternate (i & 1), so successive frames differ in whatever CaseFrame varies.
  const TrackingFrame frames[2] = {quality::CaseFrame(GetParam(), false),
                                   quality::CaseFrame(GetParam(), true)};
  // The first frames fill the interface cache and the stored records.
  for (int i = 0; i < 4; ++i) {
    path.Listener().OnTrackingFrame(&frames[i & 1]);
  }

  // Poses from the warm-up frames are excluded from the count checked below.
  const uint64_t posesBefore = host.Poses();
  const uint64_t before = quality::AllocationCount();
  for (int i = 0; i < 1000; ++i) {
    path.Listener().OnTrackingFrame(&frames[i & 1]);
  }
  const uint64_t allocations = quality::AllocationCount() - before;

  EXPECT_EQ(allocations, 0u) << "allocations in 1000 frames";
  // The case did what it says: poses (and events) reached the host or not.
  EXPECT_EQ(host.Poses() - posesBefore, GetParam() == FrameCase::kUnchanged ? 0u : 2000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameAllocationTest,
                         ::testing::Values(FrameCase::kUnchanged, FrameCase::kHandOver,
                                           FrameCase::kInputEvents),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(quality::FrameCaseName(info.param));
                         });

TEST(FrameAllocation, TurnAroundAndOddValuesDoNotAllocate) {
  quality::NullHost host;
  quality::FramePath path(host.Context());
  TrackingFrame frame = quality::CaseFrame(FrameCase::kInputEvents, false);
  // The first frame goes outside the counted span to fill caches and stored records.
  path.Listener().OnTrackingFrame(&frame);
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -0.0f, 1e38f};
  const uint64_t before = quality::AllocationCount();
  for (int i = 0; i < 400; ++i) {
    // turnAround flips every 7 frames, out of step with the odd-value cycle.
    frame.turnAround = static_cast<uint8_t>((i / 7) & 1);
    frame.left.pad[0] = odd[i & 3];
    // The right hand's value is one step ahead in the cycle of NaN, infinity, -0 and 1e38.
    frame.rightAngularVelocity[1] = odd[(i + 1) & 3];
    // The button bits change on every frame, so input events keep coming.
    frame.left.buttons = i;
    path.Listener().OnTrackingFrame(&frame);
  }
  EXPECT_EQ(quality::AllocationCount() - before, 0u);
}

TEST(FrameAllocation, HostReadsDoNotAllocate) {
  quality::NullHost host;
  quality::FramePath path(host.Context());
  const TrackingFrame frame = quality::CaseFrame(FrameCase::kInputEvents, false);
  path.Listener().OnTrackingFrame(&frame);
  // The controller component is found once, before counting starts.
  vr::IVRControllerComponent* component = static_cast<vr::IVRControllerComponent*>(
      path.Left().FindComponent(vr::kControllerComponentVersion));
  ASSERT_NE(component, nullptr);

  const uint64_t before = quality::AllocationCount();
  double sum = 0;
  for (int i = 0; i < 1000; ++i) {
    sum += vr::CurrentPoseOf(path.Left()).position[0];
    sum += vr::CurrentInputStateOf(*component).axes[0].x;
  }
  EXPECT_EQ(quality::AllocationCount() - before, 0u);
  // The reads are combined into a sum that is then checked.
  EXPECT_TRUE(std::isfinite(sum));
}

TEST(FrameAllocation, TheCounterSeesAnAllocation) {
  const uint64_t before = quality::AllocationCount();
  // The volatile pointer keeps the allocation from being optimised away, so the counter must see
  // exactly this one.
  int* volatile block = new int(7);
  delete block;
  EXPECT_EQ(quality::AllocationCount() - before, 1u);
}

}  // namespace
