// Tracking loss as the host sees it: the kit stops delivering, the host's
// per-frame call (the provider's slot 3) finds no frame for longer than the
// limit, and each tracked controller hands over one pose out of range and
// lets go of what it held; the first frame after it brings the controller
// back. The clock is the test's, so nothing here waits for real time.
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "bridge.h"
#include "driver_entry.h"
#include "driver_test_support.h"
#include "provider.h"
#include "qiro_standin.h"
#include "test_helpers.h"

namespace {

using drivertest::Concat;
using drivertest::DriverTest;
using drivertest::RestFrame;
using test_support::PoseLine;
using test_support::PoseRotation;

constexpr uint32_t kLeftId = 3;
constexpr uint32_t kRightId = 4;

std::atomic<int64_t> g_now{1000000};
int64_t TestClock() { return g_now.load(); }

// One step of a case: a frame from the kit, time passing, or the host's
// per-frame call.
struct Step {
  enum Kind { kFrame, kWait, kHostFrame } kind;
  TrackingFrame frame;
  int64_t ms;
};
Step Frame(const TrackingFrame& frame) { return {Step::kFrame, frame, 0}; }
Step Wait(int64_t ms) { return {Step::kWait, RestFrame(), ms}; }
Step HostFrame() { return {Step::kHostFrame, RestFrame(), 0}; }

// Left hand at (0.25, 1.5, -0.5) holding every button with the pad touched
// at (0.5, -0.25); right hand at (-0.25, 1.25, -0.75) holding nothing. Both
// turning at `turn` about y.
TrackingFrame Holding(float turn) {
  TrackingFrame frame = RestFrame();
  frame.left.position[0] = 0.25f;
  frame.left.position[1] = 1.5f;
  frame.left.position[2] = -0.5f;
  drivertest::SetRotation(frame.left, 0.5f, 0.5f, 0.5f, 0.5f);
  frame.left.buttons = 0x1F;
  frame.left.padTouched = 1;
  frame.left.pad[0] = 0.5f;
  frame.left.pad[1] = -0.25f;
  frame.leftVelocity[0] = 0.125f;
  frame.leftAngularVelocity[1] = turn;
  frame.right.position[0] = -0.25f;
  frame.right.position[1] = 1.25f;
  frame.right.position[2] = -0.75f;
  frame.rightVelocity[2] = -1.0f;
  frame.rightAngularVelocity[1] = turn;
  return frame;
}

// The same with the right hand's angular velocity always zero, so that it
// is never handed over: the right controller has had no frame.
TrackingFrame RightNeverHandedOver(float turn) {
  TrackingFrame frame = Holding(turn);
  frame.rightAngularVelocity[1] = 0.0f;
  return frame;
}

// Lines of the host calls that make up the first frame of Holding(1): the
// left hand presses everything, the right hand only moves.
const std::vector<std::string> kHeldFrameLines = {
    "ButtonTouched 3 0",
    "ButtonTouched 3 1",
    "ButtonTouched 3 2",
    "ButtonTouched 3 32",
    "ButtonTouched 3 33",
    "ButtonPressed 3 0",
    "ButtonPressed 3 1",
    "ButtonPressed 3 2",
    "ButtonPressed 3 32",
    "ButtonPressed 3 33",
    "AxisChanged 3 0 0.5 -0.25",
    "AxisChanged 3 1 1 0",
    "Pose 3 200 valid 1 connected 1 at 0.25 1.5 0.5 rot -0.5 0.5 0.5 -0.5 vel 0.125 0 0 ang 0 1 0",
    "Pose 4 200 valid 1 connected 1 at -0.25 1.25 0.75 rot -1 0 0 -0 vel 0 0 -1 ang 0 1 0",
};
// The loss: the left hand lets go of everything (released, then untouched,
// then the axes back to zero), then each hand one pose out of range where
// it was, without motion.
const std::vector<std::string> kLeftLetGo = {
    "ButtonReleased 3 0",   "ButtonReleased 3 1",   "ButtonReleased 3 2",  "ButtonReleased 3 32",
    "ButtonReleased 3 33",  "ButtonUntouched 3 0",  "ButtonUntouched 3 1", "ButtonUntouched 3 2",
    "ButtonUntouched 3 32", "ButtonUntouched 3 33", "AxisChanged 3 0 0 0", "AxisChanged 3 1 0 0",
};
const std::string kLeftLost =
    "Pose 3 201 valid 0 connected 1 at 0.25 1.5 0.5 rot -0.5 0.5 0.5 -0.5 vel 0 0 0 ang 0 0 0";
const std::string kRightLost =
    "Pose 4 201 valid 0 connected 1 at -0.25 1.25 0.75 rot -1 0 0 -0 vel 0 0 0 ang 0 0 0";
// The first frame after the loss, with the same angular velocity as the last
// one handed over: the left hand takes hold again, both are back.
const std::vector<std::string> kBackLines = kHeldFrameLines;

// The lines without the right controller's.
std::vector<std::string> LeftOnly(const std::vector<std::string>& lines) {
  std::vector<std::string> left;
  for (const std::string& line : lines) {
    if (line.rfind("Pose 4 ", 0) != 0) {
      left.push_back(line);
    }
  }
  return left;
}

struct LossCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> expected;
  bool rightActive;
};

const LossCase kLossCases[] = {
    {"lost after the limit once then back with the first frame",
     {Frame(Holding(1)), Wait(qiro::kTrackingLossLimitMs + 1), HostFrame(), HostFrame(),
      Wait(10000), HostFrame(), Frame(Holding(1)), HostFrame()},
     Concat({kHeldFrameLines, kLeftLetGo, {kLeftLost, kRightLost}, kBackLines}),
     true},
    {"nothing at the limit itself",
     {Frame(Holding(1)), Wait(qiro::kTrackingLossLimitMs), HostFrame(), Wait(1), HostFrame()},
     Concat({kHeldFrameLines, kLeftLetGo, {kLeftLost, kRightLost}}),
     true},
    {"frames of a still controller keep it tracked though none is handed over",
     {Frame(Holding(1)), Wait(400), Frame(Holding(1)), HostFrame(), Wait(400), Frame(Holding(1)),
      HostFrame(), Wait(400), Frame(Holding(1)), HostFrame(), Wait(400), HostFrame(), Wait(101),
      HostFrame()},
     Concat({kHeldFrameLines, kLeftLetGo, {kLeftLost, kRightLost}}),
     true},
    {"a controller that has had no frame stays as it is",
     {Frame(RightNeverHandedOver(1)), Wait(600), HostFrame()},
     Concat({LeftOnly(kHeldFrameLines), kLeftLetGo, {kLeftLost}}),
     true},
    {"an inactive controller is left alone",
     {Frame(Holding(1)), Wait(600), HostFrame()},
     Concat({LeftOnly(kHeldFrameLines), kLeftLetGo, {kLeftLost}}),
     false},
    {"a second loss after a return releases again, once",
     {Frame(Holding(1)), Wait(600), HostFrame(), Frame(Holding(1)), Wait(600), HostFrame(),
      HostFrame()},
     Concat({kHeldFrameLines,
             kLeftLetGo,
             {kLeftLost, kRightLost},
             kBackLines,
             kLeftLetGo,
             {kLeftLost, kRightLost}}),
     true},
    {"new controllers are left alone until their first frame",
     {Wait(600), HostFrame(), Frame(Holding(1)), Wait(600), HostFrame()},
     Concat({kHeldFrameLines, kLeftLetGo, {kLeftLost, kRightLost}}),
     true},
};

class TrackingLossTest : public DriverTest, public ::testing::WithParamInterface<LossCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    previousClock_ = qiro::SetTrackingClock(&TestClock);
  }
  void TearDown() override {
    provider.Cleanup();
    qiro::SetTrackingClock(previousClock_);
  }

  // Each case in a process of its own would see no frame before its first
  // one; here the listener has seen the earlier cases' frames, so the
  // clock jumps far past them.
  void StartFresh(bool rightActive) {
    g_now.store(g_now.load() + 1000000);
    ASSERT_EQ(provider.Init(host.Context()), 0);
    // The listener keeps the angular velocity it last handed over for the
    // life of the process; a frame before activation sets it to a known
    // value (left 99, right 0) without giving the controllers a frame.
    TrackingFrame priming = RestFrame();
    priming.leftAngularVelocity[1] = 99.0f;
    ASSERT_EQ(qiro_standin_push_frame(&priming), 0);
    provider.LeftController()->OnActivate(kLeftId);
    if (rightActive) {
      provider.RightController()->OnActivate(kRightId);
    }
    host.Clear();
  }

  std::vector<std::string> Run(const std::vector<Step>& steps) {
    vr::IServerTrackedDeviceProvider& table = provider;
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::kFrame: EXPECT_EQ(qiro_standin_push_frame(&step.frame), 0); break;
        case Step::kWait: g_now.fetch_add(step.ms); break;
        case Step::kHostFrame: table.Reserved3(); break;
      }
    }
    std::vector<std::string> lines;
    for (const vr_host::HostCall& call : host.Calls()) {
      if (call.kind == "PoseChanged") {
        lines.push_back(PoseLine(call.objectId, call.pose, PoseRotation::kShown));
      } else if (call.kind != "GetInterface") {
        lines.push_back(call.line);
      }
    }
    return lines;
  }

  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  qiro::TrackingClock previousClock_ = nullptr;
};

TEST_P(TrackingLossTest, AsTheHostSeesIt) {
  const LossCase& c = GetParam();
  StartFresh(c.rightActive);
  EXPECT_EQ(Run(c.steps), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackingLossTest, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             const bool word = std::isalnum(static_cast<unsigned char>(*c)) != 0;
                             name += word ? *c : '_';
                           }
                           return name;
                         });

// The records the host reads answer the loss too: out of range at the last
// place, nothing held, a new packet.
TEST_F(TrackingLossTest, RecordsAnswerTheLoss) {
  StartFresh(true);
  Run({Frame(Holding(1)), Wait(600), HostFrame()});
  qiro::QIROTrackedDevice& left = *provider.LeftController();
  EXPECT_EQ(PoseLine(kLeftId, vr::CurrentPoseOf(left), PoseRotation::kShown), kLeftLost);
  const vr::InputStateRecord input = vr::CurrentInputStateOf(left);
  EXPECT_EQ(input.packetNumber, 2u);
  EXPECT_EQ(input.pressedButtons, 0u);
  EXPECT_EQ(input.touchedButtons, 0u);
  for (const vr::AxisRecord& axis : input.axes) {
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
  }

  Run({Frame(Holding(1))});
  EXPECT_EQ(vr::CurrentPoseOf(left).trackingResult, 200);
  EXPECT_EQ(vr::CurrentPoseOf(left).poseValid, 1);
  EXPECT_EQ(vr::CurrentInputStateOf(left).pressedButtons,
            vr::CurrentInputStateOf(left).touchedButtons);
  EXPECT_NE(vr::CurrentInputStateOf(left).pressedButtons, 0u);
}

}  // namespace
