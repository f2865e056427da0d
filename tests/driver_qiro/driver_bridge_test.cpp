// The tracking event bridge: turn-around transform and angular-velocity
// hand-over, seen through the poses the controllers hand to the host.
#include <limits>
#include <string>

#include "bridge.h"
#include "controller.h"
#include "driver_test_support.h"
#include "host_context.h"

namespace {

using drivertest::DriverTest;
using drivertest::RestFrame;
using drivertest::SetRotation;

constexpr uint32_t kLeftId = 11;
constexpr uint32_t kRightId = 12;

// A hand as the bridge handed it over, recovered from the pose the controller
// built from it (the pose flips z of the position and w, z of the rotation).
struct HandedOver {
  double position[3];
  double rotation[4];  // x, y, z, w as in the frame
  double velocity[3];
  double angularVelocity[3];
};

HandedOver FromPose(const vr::PoseRecord& pose) {
  HandedOver hand{};
  hand.position[0] = pose.position[0];
  hand.position[1] = pose.position[1];
  hand.position[2] = -pose.position[2];
  hand.rotation[0] = pose.rotation[1];
  hand.rotation[1] = pose.rotation[2];
  hand.rotation[2] = -pose.rotation[3];
  hand.rotation[3] = -pose.rotation[0];
  for (int i = 0; i < 3; ++i) {
    hand.velocity[i] = pose.velocity[i];
    hand.angularVelocity[i] = pose.angularVelocity[i];
  }
  return hand;
}

class BridgeTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    qiro::HostInterfaces::TakeContext(host.Context());
    left.OnActivate(kLeftId);
    right.OnActivate(kRightId);
    slots.left.store(&left);
    slots.right.store(&right);
    host.Clear();
  }

  // Delivers the frame and answers the poses handed to the host per hand.
  std::vector<HandedOver> Deliver(const TrackingFrame& frame, uint32_t id) {
    host.Clear();
    bridge.OnTrackingFrame(&frame);
    std::vector<HandedOver> hands;
    for (const vr_host::HostCall& call : host.Calls()) {
      if (call.kind == "PoseChanged" && call.objectId == id) {
        hands.push_back(FromPose(call.pose));
      }
    }
    return hands;
  }

  HandedOver DeliverOne(const TrackingFrame& frame, uint32_t id) {
    const std::vector<HandedOver> hands = Deliver(frame, id);
    EXPECT_EQ(hands.size(), 1u);
    return hands.empty() ? HandedOver{} : hands[0];
  }

  // Each call gives new angular velocities, so that both hands are handed over.
  TrackingFrame Moving(TrackingFrame frame) {
    spin += 1.0f;
    frame.leftAngularVelocity[0] = spin;
    frame.rightAngularVelocity[0] = spin;
    return frame;
  }

  qiro::QIROTrackedDevice left{"QIRO_Tracking_controller_Left", 1};
  qiro::QIROTrackedDevice right{"QIRO_Tracking_controller_Right", 2};
  qiro::ControllerSlots slots;
  qiro::QiroDevManager bridge{&slots};
  float spin = 0.0f;
};

TEST_F(BridgeTest, FrameValuesPassUnchangedWhenNotTurned) {
  TrackingFrame frame = RestFrame();
  frame.left.position[0] = 1.5f;
  frame.left.position[1] = 1.0f;
  frame.left.position[2] = 2.5f;
  SetRotation(frame.left, 0.1f, 0.7f, 0.1f, 0.7f);
  frame.leftVelocity[0] = 1.0f;
  frame.leftVelocity[2] = 3.0f;
  frame.headPosition[0] = 1.0f;
  const HandedOver hand = DeliverOne(Moving(frame), kLeftId);
  EXPECT_EQ(hand.position[0], 1.5);
  EXPECT_EQ(hand.position[2], 2.5);
  EXPECT_EQ(hand.rotation[0], static_cast<double>(0.1f));
  EXPECT_EQ(hand.rotation[3], static_cast<double>(0.7f));
  EXPECT_EQ(hand.velocity[0], 1.0);
  EXPECT_EQ(hand.velocity[2], 3.0);
}

TEST_F(BridgeTest, TurnAroundMirrorsThroughTheHeadAndTurnsRotations) {
  TrackingFrame frame = RestFrame();
  frame.turnAround = 1;
  frame.headPosition[0] = 1.0f;
  frame.headPosition[1] = 1.6f;
  frame.headPosition[2] = 2.0f;
  frame.left.position[0] = 1.5f;
  frame.left.position[1] = 1.0f;
  frame.left.position[2] = 2.5f;
  SetRotation(frame.left, 0.0f, 0.0f, 0.0f, 1.0f);
  SetRotation(frame.right, 0.5f, 0.5f, 0.5f, 0.5f);
  for (int i = 0; i < 3; ++i) {
    frame.leftVelocity[i] = static_cast<float>(i + 1);
    frame.rightAngularVelocity[i] = static_cast<float>(i + 1);
  }
  frame.left.buttons = 0x1;
  frame.left.pad[0] = 0.25f;
  frame.leftAngularVelocity[0] = 1.0f;

  host.Clear();
  bridge.OnTrackingFrame(&frame);
  std::vector<HandedOver> leftHands, rightHands;
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind != "PoseChanged") {
      continue;
    }
    (call.objectId == kLeftId ? leftHands : rightHands).push_back(FromPose(call.pose));
  }
  ASSERT_EQ(leftHands.size(), 1u);
  ASSERT_EQ(rightHands.size(), 1u);
  const HandedOver& l = leftHands[0];
  const HandedOver& r = rightHands[0];
  EXPECT_EQ(l.position[0], 0.5);
  EXPECT_EQ(l.position[1], 1.0);
  EXPECT_EQ(l.position[2], 1.5);
  EXPECT_EQ(std::vector<double>(l.rotation, l.rotation + 4), (std::vector<double>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<double>(r.rotation, r.rotation + 4),
            (std::vector<double>{0.5, 0.5, -0.5, -0.5}));
  EXPECT_EQ(std::vector<double>(l.velocity, l.velocity + 3), (std::vector<double>{-1, 2, -3}));
  EXPECT_EQ(std::vector<double>(r.angularVelocity, r.angularVelocity + 3),
            (std::vector<double>{1, 2, 3}));
  // Buttons and pad are not turned.
  EXPECT_EQ(host.Lines("ButtonPressed"), (std::vector<std::string>{"ButtonPressed 11 32"}));
  EXPECT_EQ(host.Lines("AxisChanged"), (std::vector<std::string>{"AxisChanged 11 0 0.25 0"}));
}

TEST_F(BridgeTest, TurnCentreIsTakenWhenTheTurnBegins) {
  TrackingFrame frame = RestFrame();
  frame.turnAround = 1;
  frame.headPosition[0] = 1.0f;
  frame.headPosition[2] = 2.0f;
  EXPECT_EQ(DeliverOne(Moving(frame), kLeftId).position[0], 2.0);

  // The head moves while turned: the centre stays.
  frame.headPosition[0] = 5.0f;
  frame.headPosition[2] = 7.0f;
  HandedOver hand = DeliverOne(Moving(frame), kLeftId);
  EXPECT_EQ(hand.position[0], 2.0);
  EXPECT_EQ(hand.position[2], 4.0);

  // Flag down: no transform, whatever the head does.
  frame.turnAround = 0;
  hand = DeliverOne(Moving(frame), kLeftId);
  EXPECT_EQ(hand.position[0], 0.0);
  EXPECT_EQ(hand.rotation[3], 1.0);

  // Flag up again: a new centre.
  frame.turnAround = 1;
  frame.headPosition[0] = 3.0f;
  frame.headPosition[2] = -1.0f;
  hand = DeliverOne(Moving(frame), kLeftId);
  EXPECT_EQ(hand.position[0], 6.0);
  EXPECT_EQ(hand.position[2], -2.0);
  EXPECT_EQ(hand.rotation[1], 1.0) << "(0, 0, 0, 1) turns to (0, 1, 0, 0)";
}

TEST_F(BridgeTest, EachFrameIsTransformedFromItsOwnValues) {
  TrackingFrame frame = RestFrame();
  frame.turnAround = 1;
  frame.headPosition[0] = 1.0f;
  frame.left.position[0] = 0.5f;
  DeliverOne(Moving(frame), kLeftId);
  EXPECT_EQ(DeliverOne(Moving(frame), kLeftId).position[0], 1.5) << "no accumulation";
}

TEST_F(BridgeTest, HandOverOnlyWhenAngularVelocityChanges) {
  TrackingFrame frame = RestFrame();
  frame.left.position[0] = 1.0f;
  EXPECT_TRUE(Deliver(frame, kLeftId).empty()) << "first angular velocity exactly (0, 0, 0)";

  frame.leftAngularVelocity[2] = 0.5f;
  EXPECT_EQ(Deliver(frame, kLeftId).size(), 1u);

  // Same angular velocity, everything else changed: nothing for this hand.
  frame.left.position[0] = 2.0f;
  frame.left.buttons = 0x1F;
  frame.left.padTouched = 1;
  frame.left.pad[0] = 0.5f;
  SetRotation(frame.left, 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(Deliver(frame, kLeftId).empty());
  EXPECT_TRUE(host.Lines().empty());

  // A NaN never compares equal: handed over every time.
  frame.leftAngularVelocity[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Deliver(frame, kLeftId).size(), 1u);
  EXPECT_EQ(Deliver(frame, kLeftId).size(), 1u);
}

TEST_F(BridgeTest, HandsAreIndependent) {
  TrackingFrame frame = RestFrame();
  frame.leftAngularVelocity[0] = 1.0f;
  frame.rightAngularVelocity[0] = 1.0f;

  // A missing left controller does not stop the right hand, and keeps the
  // left hand's last value as it was.
  slots.left.store(nullptr);
  EXPECT_EQ(Deliver(frame, kRightId).size(), 1u);
  slots.left.store(&left);
  EXPECT_EQ(Deliver(frame, kLeftId).size(), 1u);
  EXPECT_TRUE(host.Lines("PoseChanged") == std::vector<std::string>{"PoseChanged 11 280"});

  // Left handed over before the right, in one frame.
  frame.leftAngularVelocity[0] = 2.0f;
  frame.rightAngularVelocity[0] = 2.0f;
  host.Clear();
  bridge.OnTrackingFrame(&frame);
  EXPECT_EQ(host.Lines("PoseChanged"),
            (std::vector<std::string>{"PoseChanged 11 280", "PoseChanged 12 280"}));
}

TEST_F(BridgeTest, UpdateDroppedByAnInactiveControllerStillCountsAsHandedOver) {
  TrackingFrame frame = RestFrame();
  frame.leftAngularVelocity[0] = 1.0f;
  left.OnDeactivate();
  EXPECT_TRUE(Deliver(frame, kLeftId).empty());
  left.OnActivate(kLeftId);
  EXPECT_TRUE(Deliver(frame, kLeftId).empty()) << "same angular velocity as the dropped one";
}

TEST_F(BridgeTest, FrameIsCopiedBeforeUse) {
  TrackingFrame frame = RestFrame();
  frame.turnAround = 1;
  frame.headPosition[0] = 1.0f;
  frame.left.position[0] = 0.5f;
  frame.leftAngularVelocity[0] = 1.0f;
  const TrackingFrame original = frame;
  bridge.OnTrackingFrame(&frame);
  EXPECT_EQ(std::memcmp(&frame, &original, sizeof frame), 0)
      << "the runtime's frame is not written";
  bridge.OnTrackingFrame(nullptr);  // ignored
}

}  // namespace
