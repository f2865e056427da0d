// The controller device: properties, events, pose, haptics and the slots the
// host calls, including their binary calling convention.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "controller.h"
#include "controller_property_writes.h"
#include "driver_test_support.h"
#include "host_context.h"

namespace {

using drivertest::DriverTest;
using drivertest::Hand;
using drivertest::LinesWithoutFetches;
using drivertest::PropertyWrites;
using qiro::ControllerUpdate;
using qiro::QIROTrackedDevice;

// Builds an update with only rotation[0] set among the pose fields, so the rotation is a unit
// quaternion while position and velocities stay zero.
ControllerUpdate Update(int32_t buttons, int32_t padTouched, float padX, float padY) {
  ControllerUpdate update{};
  update.rotation[0] = 1.0f;
  update.buttons = buttons;
  update.padTouched = padTouched;
  update.pad[0] = padX;
  update.pad[1] = padY;
  return update;
}

// Each test starts with an inactive left-hand device with role 1. SetUp hands the recording host's
// context to the driver first, so the device's host calls are recorded.
class ControllerTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    qiro::HostInterfaces::TakeContext(host.Context());
  }
  QIROTrackedDevice device{"QIRO_Tracking_controller_Left", 1};
};

// Activation asks for object 7's container first, then writes the nine properties in exactly the
// order PropertyWrites lists them for the left hand.
TEST_F(ControllerTest, ActivationWritesEachProperty) {
  EXPECT_EQ(device.OnActivate(7), 0);
  std::vector<std::string> expected = {"ContainerOf 7"};
  for (const std::string& line :
       PropertyWrites(vr_host::RecordingHost::ContainerFor(7), Hand::kLeft)) {
    expected.push_back(line);
  }
  EXPECT_EQ(LinesWithoutFetches(host), expected);
  EXPECT_EQ(device.ObjectId(), 7u);
}

// Every property write fails with 9, yet OnActivate still returns 0. SetStringProperty passes the
// host's error back, and a null value returns 11 without any host call.
TEST_F(ControllerTest, ActivationSucceedsWhateverTheHostAnswers) {
  host.SetPropertyError(9);
  EXPECT_EQ(device.OnActivate(7), 0);
  EXPECT_EQ(QIROTrackedDevice::SetStringProperty(5, 1001, "x"), 9) << "the host's error comes back";
  host.Clear();
  EXPECT_EQ(QIROTrackedDevice::SetStringProperty(5, 1001, nullptr), 11);
  EXPECT_TRUE(host.Lines().empty());
}

// With the property and driver-host interfaces withheld, nothing reaches the host. The update
// still counts: button bit 0x1 shows as pressed bit 32, the packet number is 1 and the pose is
// valid.
TEST_F(ControllerTest, MissingHostInterfacesAreSkippedNotCalled) {
  host.Withhold(vr::kPropertiesVersion);
  host.Withhold(vr::kServerDriverHostVersion);
  EXPECT_EQ(device.OnActivate(7), 0);
  device.ApplyControllerUpdate(Update(0x1, 1, 0.5f, 0.5f));
  EXPECT_TRUE(LinesWithoutFetches(host).empty());
  // The update still counts: the records follow it.
  const vr::InputStateRecord state = vr::CurrentInputStateOf(device);
  EXPECT_EQ(state.packetNumber, 1u);
  EXPECT_EQ(state.pressedButtons, uint64_t{1} << 32);
  EXPECT_EQ(vr::CurrentPoseOf(device).poseValid, 1);
}

// One update's inputs: button bits, the pad-touched flag and the pad position.
struct Step {
  int32_t buttons;
  int32_t padTouched;
  float padX;
  float padY;
};

// The name becomes the test name. The before steps only set up the previous state, and events
// lists what the step alone must send.
struct EventCase {
  const char* name;
  std::vector<Step> before;  // applied first, not checked
  Step step;
  std::vector<std::string> events;  // of `step`, the pose line left out
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

class EventTest : public ControllerTest, public ::testing::WithParamInterface<EventCase> {};

// After the before steps, the step's lines must match exactly, in order, with the pose line always
// last. Every button event must carry a time offset of 0.
TEST_P(EventTest, EventsInOrder) {
  const EventCase& c = GetParam();
  device.OnActivate(7);
  for (const Step& s : c.before) {
    device.ApplyControllerUpdate(Update(s.buttons, s.padTouched, s.padX, s.padY));
  }
  host.Clear();
  const Step& s = c.step;
  device.ApplyControllerUpdate(Update(s.buttons, s.padTouched, s.padX, s.padY));
  std::vector<std::string> expected = c.events;
  expected.push_back("PoseChanged 7 280");
  EXPECT_EQ(LinesWithoutFetches(host), expected);
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind.rfind("Button", 0) == 0) {
      EXPECT_EQ(call.timeOffset, 0.0);
    }
  }
}

// The cases show the mapping. Bit 0 is button 32 and bit 1 is button 33, and 0x1C (bits 2, 3, 4)
// gives buttons 0, 1, 2. Touches come before presses, each group ascending, and axis 1 follows
// with 1 while the trigger bit is set. Bits above 0x1F send nothing. A y change alone still sends
// axis 0. A NaN pad never equals the last value, so it is sent again.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventTest,
    ::testing::Values(
        EventCase{"PadClickAndTrigger",
                  {},
                  {0x3, 0, 0.0f, 0.0f},
                  {"ButtonTouched 7 32", "ButtonTouched 7 33", "ButtonPressed 7 32",
                   "ButtonPressed 7 33", "AxisChanged 7 1 1 0"}},
        EventCase{"PadTouchedAlone", {}, {0x0, 1, 0.0f, 0.0f}, {"ButtonTouched 7 32"}},
        EventCase{"PadLetGoButStillTouched",
                  {{0x1, 1, 0.0f, 0.0f}},
                  {0x0, 1, 0.0f, 0.0f},
                  {"ButtonReleased 7 32"}},
        EventCase{"EverythingLetGo",
                  {{0x3, 1, 0.0f, 0.0f}},
                  {0x0, 0, 0.0f, 0.0f},
                  {"ButtonReleased 7 32", "ButtonReleased 7 33", "ButtonUntouched 7 32",
                   "ButtonUntouched 7 33", "AxisChanged 7 1 0 0"}},
        EventCase{"MenuSystemGripInAscendingOrder",
                  {},
                  {0x1C, 0, 0.0f, 0.0f},
                  {"ButtonTouched 7 0", "ButtonTouched 7 1", "ButtonTouched 7 2",
                   "ButtonPressed 7 0", "ButtonPressed 7 1", "ButtonPressed 7 2"}},
        EventCase{"OtherBitsIgnored", {}, {static_cast<int32_t>(0xFFFFFFE0u), 0, 0.0f, 0.0f}, {}},
        EventCase{"PadMoves",
                  {{0x0, 1, 0.0f, 0.0f}},
                  {0x0, 1, 0.5f, -0.25f},
                  {"AxisChanged 7 0 0.5 -0.25"}},
        EventCase{"PadYAloneMoves", {}, {0x0, 0, 0.0f, 0.75f}, {"AxisChanged 7 0 0 0.75"}},
        EventCase{"NaNPadSendsEveryTime",
                  {{0x0, 0, kNaN, 0.0f}},
                  {0x0, 0, kNaN, 0.0f},
                  {"AxisChanged 7 0 nan 0"}}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// 0x1F with the pad touched presses buttons 0, 1, 2, 32 and 33, that is 0x300000007. The pad touch
// adds bit 32, which is already set, so touched equals pressed. Axis 1 reads 1 for the trigger and
// axes 2 to 4 stay zero.
TEST_F(ControllerTest, InputStateRecordFollowsTheUpdates) {
  device.OnActivate(7);
  device.ApplyControllerUpdate(Update(0x1F, 1, 0.5f, -0.5f));
  const vr::InputStateRecord state = vr::CurrentInputStateOf(device);
  EXPECT_EQ(state.packetNumber, 1u);
  EXPECT_EQ(state.pressedButtons, 0x300000007ull);
  EXPECT_EQ(state.touchedButtons, 0x300000007ull);
  EXPECT_EQ(state.axes[0].x, 0.5f);
  EXPECT_EQ(state.axes[0].y, -0.5f);
  EXPECT_EQ(state.axes[1].x, 1.0f);
  for (int axis = 2; axis < 5; ++axis) {
    EXPECT_EQ(state.axes[axis].x, 0.0f);
    EXPECT_EQ(state.axes[axis].y, 0.0f);
  }
}

// Updates before activation change neither the records nor the host. After deactivation the id
// reads 0xFFFFFFFF and updates are dropped, while the records stay. The update at 955 was dropped,
// so the state is still 0x0, and reactivating as 9 sends touch, press and axis events for button
// 33 and counts 2 to 3.
TEST_F(ControllerTest, OnlyActiveControllerTakesUpdatesAndPacketsCountOn) {
  device.ApplyControllerUpdate(Update(0x1, 1, 0.5f, 0.5f));
  EXPECT_TRUE(host.Lines().empty()) << "not active yet";
  EXPECT_EQ(vr::CurrentInputStateOf(device).packetNumber, 0u);
  EXPECT_EQ(vr::CurrentPoseOf(device).poseValid, 0);

  device.OnActivate(7);
  device.ApplyControllerUpdate(Update(0x1, 0, 0.0f, 0.0f));
  device.ApplyControllerUpdate(Update(0x0, 0, 0.0f, 0.0f));
  EXPECT_EQ(vr::CurrentInputStateOf(device).packetNumber, 2u);

  device.OnDeactivate();
  EXPECT_EQ(device.ObjectId(), 0xFFFFFFFFu);
  host.Clear();
  device.ApplyControllerUpdate(Update(0x2, 0, 0.0f, 0.0f));
  EXPECT_TRUE(host.Lines().empty());
  EXPECT_EQ(vr::CurrentInputStateOf(device).packetNumber, 2u) << "records stay";

  device.OnActivate(9);
  host.Clear();
  device.ApplyControllerUpdate(Update(0x2, 0, 0.0f, 0.0f));
  EXPECT_EQ(vr::CurrentInputStateOf(device).packetNumber, 3u);
  EXPECT_EQ(LinesWithoutFetches(host),
            (std::vector<std::string>{"ButtonTouched 9 33", "ButtonPressed 9 33",
                                      "AxisChanged 9 1 1 0", "PoseChanged 9 280"}));
}

// Pose fields that no update changes: the time offset, the identity world and head rotations with
// element 0 set to 1, zero translations and accelerations, and the head translation. Float
// constants are compared as the float value widened to double.
void ExpectFixedPoseFields(const vr::PoseRecord& pose) {
  EXPECT_EQ(pose.timeOffset, static_cast<double>(-0.003f));
  EXPECT_EQ(pose.worldFromDriverRotation[0], 1.0);
  EXPECT_EQ(pose.driverFromHeadRotation[0], 1.0);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(pose.worldFromDriverRotation[i], 0.0);
    EXPECT_EQ(pose.driverFromHeadRotation[i], 0.0);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pose.worldFromDriverTranslation[i], 0.0);
    EXPECT_EQ(pose.acceleration[i], 0.0);
    EXPECT_EQ(pose.angularAcceleration[i], 0.0);
  }
  EXPECT_EQ(pose.driverFromHeadTranslation[0], 0.0);
  EXPECT_EQ(pose.driverFromHeadTranslation[1], static_cast<double>(0.007f));
  EXPECT_EQ(pose.driverFromHeadTranslation[2], static_cast<double>(-0.073f));
  EXPECT_EQ(pose.driftFlag, 0);
  EXPECT_EQ(pose.headModelFlag, 0);
}

// Before activation the pose has result 0 and is invalid and disconnected; one update makes it
// 200, valid and connected. Position z is negated. Rotation (0.5, 0.5, 0.5, 0.5) becomes (-0.5,
// 0.5, 0.5, -0.5): element 0 is minus update element 3, elements 1 and 2 are update elements 0 and
// 1, and element 3 is minus update element 2.
TEST_F(ControllerTest, PoseFromUpdate) {
  const vr::PoseRecord initial = vr::CurrentPoseOf(device);
  ExpectFixedPoseFields(initial);
  EXPECT_EQ(initial.trackingResult, 0);
  EXPECT_EQ(initial.poseValid, 0);
  EXPECT_EQ(initial.connected, 0);

  device.OnActivate(7);
  host.Clear();
  ControllerUpdate update = Update(0, 0, 0.0f, 0.0f);
  const float position[3] = {1.0f, 2.0f, 3.0f};
  const float rotation[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const float velocity[3] = {0.1f, -0.2f, 0.3f};
  const float angular[3] = {4.0f, 5.0f, -6.0f};
  std::memcpy(update.position, position, sizeof position);
  std::memcpy(update.rotation, rotation, sizeof rotation);
  std::memcpy(update.velocity, velocity, sizeof velocity);
  std::memcpy(update.angularVelocity, angular, sizeof angular);
  device.ApplyControllerUpdate(update);

  const vr::PoseRecord pose = vr::CurrentPoseOf(device);
  ExpectFixedPoseFields(pose);
  EXPECT_EQ(pose.trackingResult, 200);
  EXPECT_EQ(pose.poseValid, 1);
  EXPECT_EQ(pose.connected, 1);
  EXPECT_EQ(pose.position[0], 1.0);
  EXPECT_EQ(pose.position[1], 2.0);
  EXPECT_EQ(pose.position[2], -3.0);
  EXPECT_EQ(pose.rotation[0], -0.5);
  EXPECT_EQ(pose.rotation[1], 0.5);
  EXPECT_EQ(pose.rotation[2], 0.5);
  EXPECT_EQ(pose.rotation[3], -0.5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pose.velocity[i], static_cast<double>(velocity[i]));
    EXPECT_EQ(pose.angularVelocity[i], static_cast<double>(angular[i]));
  }

  // Exactly one pose reaches the host, and it is compared byte for byte with the pose the device
  // reports afterwards.
  std::vector<vr_host::HostCall> calls;
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind == "PoseChanged") {
      calls.push_back(call);
    }
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].line, "PoseChanged 7 280");
  EXPECT_EQ(std::memcmp(&calls[0].pose, &pose, sizeof pose), 0) << "the host gets the same pose";
}

// A haptic pulse duration and the strength the runtime line must carry for it.
struct HapticCase {
  uint16_t duration;
  int32_t strength;
};

class HapticTest : public ControllerTest, public ::testing::WithParamInterface<HapticCase> {};

// Each device sends set_Qiro_TriggerHapticPulse with its role, 1 or 2, and the same strength. The
// axis argument, 0 or 5, makes no difference.
TEST_P(HapticTest, StrengthFromDuration) {
  QIROTrackedDevice right("QIRO_Tracking_controller_Right", 2);
  vr::IVRControllerComponent& leftComponent = device;
  vr::IVRControllerComponent& rightComponent = right;
  EXPECT_TRUE(leftComponent.PulseHaptics(0, GetParam().duration));
  EXPECT_TRUE(rightComponent.PulseHaptics(5, GetParam().duration));
  const std::string strength = std::to_string(GetParam().strength);
  EXPECT_EQ(host.Lines(),
            (std::vector<std::string>{"Runtime set_Qiro_TriggerHapticPulse 1 " + strength,
                                      "Runtime set_Qiro_TriggerHapticPulse 2 " + strength}));
}

// The cases fit 50 plus one per whole 40 of duration, capped at 100. 39 gives 50, 40 gives 51,
// 1999 gives 50 + 49 = 99, and 2000 and 65535 give 100.
INSTANTIATE_TEST_SUITE_P(Durations, HapticTest,
                         ::testing::Values(HapticCase{0, 50}, HapticCase{39, 50},
                                           HapticCase{40, 51}, HapticCase{1999, 99},
                                           HapticCase{2000, 100}, HapticCase{65535, 100}));

// Only roles 1 and 2 map to a hand, so role 3 sends nothing yet still reports success.
TEST_F(ControllerTest, HapticsForAnUnknownRoleSendNothing) {
  QIROTrackedDevice odd("odd", 3);
  EXPECT_TRUE(static_cast<vr::IVRControllerComponent&>(odd).PulseHaptics(0, 1000));
  EXPECT_TRUE(host.Lines().empty());
}

// Names match ignoring letter case but otherwise exactly. Another version, a shorter or longer
// name, the empty string and null all give null. A hit returns the controller-component
// sub-object, not the device's own table.
TEST_F(ControllerTest, FindComponentIgnoresLetterCaseOnly) {
  vr::ITrackedDeviceServerDriver& table = device;
  void* component = static_cast<vr::IVRControllerComponent*>(&device);
  EXPECT_EQ(table.FindComponent("IVRControllerComponent_001"), component);
  EXPECT_EQ(table.FindComponent("ivrcontrollercomponent_001"), component);
  EXPECT_NE(component, static_cast<void*>(&table)) << "a second sub-object";
  for (const char* other : {"IVRDisplayComponent_002", "IVRControllerComponent_002",
                            "IVRControllerComponent_00", "IVRControllerComponent_0011", ""}) {
    EXPECT_EQ(table.FindComponent(other), nullptr) << other;
  }
  EXPECT_EQ(table.FindComponent(nullptr), nullptr);
}

// With size 0 nothing is written. With size 1 only a terminator goes into response[0] and the rest
// stays. Reserved2 makes no host call.
TEST_F(ControllerTest, DebugRequestAnswersAnEmptyText) {
  char response[4] = {'a', 'b', 'c', 'd'};
  vr::ITrackedDeviceServerDriver& table = device;
  table.HandleDebugRequest("anything", response, 0);
  EXPECT_EQ(response[0], 'a');
  table.HandleDebugRequest("anything", response, 1);
  EXPECT_EQ(response[0], '\0');
  EXPECT_EQ(response[1], 'b');
  table.Reserved2();
  EXPECT_TRUE(host.Lines().empty());
}

// Each call returns a fresh copy, so two calls give the same text in different buffers.
TEST_F(ControllerTest, SerialNumberIsACopy) {
  const qiro::ControllerText first = device.SerialNumber();
  EXPECT_STREQ(first.text, "QIRO_Tracking_controller_Left");
  EXPECT_NE(static_cast<const void*>(first.text),
            static_cast<const void*>(device.SerialNumber().text));
}

#if !defined(_MSC_VER)
// The host calls the record slots the way Microsoft's x64 convention lays
// them out: `this` first, the caller's record buffer second, the buffer's
// address returned. Read the slots from the tables and call them so.
template <typename Record>
using RecordSlot = Record* (*)(void* self, Record* out);

// Treats the object's first pointer-sized word as its table of virtual functions and casts one
// entry. This relies on the table pointer sitting at the start of each sub-object.
template <typename Record>
RecordSlot<Record> SlotOf(void* object, int slot) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<RecordSlot<Record>>(table[slot]);
}

// Slot 5 of the device table gives the pose, and slot 0 of the component table gives the input
// state. Each must fill the caller's buffer and return its address. 0x3 with the pad touched gives
// pressed 0x300000000 (buttons 32 and 33).
TEST_F(ControllerTest, RecordSlotsMatchTheHostsCallingConvention) {
  device.OnActivate(7);
  ControllerUpdate update = Update(0x3, 1, 0.25f, 0.75f);
  update.position[0] = 1.5f;
  update.angularVelocity[2] = 2.5f;
  device.ApplyControllerUpdate(update);

  void* deviceTable = static_cast<vr::ITrackedDeviceServerDriver*>(&device);
  vr::PoseRecord pose;
  // The 0xAB fill makes sure the checked fields were written by the slot and not left over in the
  // buffer.
  std::memset(&pose, 0xAB, sizeof pose);
  vr::PoseRecord* returned = SlotOf<vr::PoseRecord>(deviceTable, 5)(deviceTable, &pose);
  EXPECT_EQ(returned, &pose);
  EXPECT_EQ(pose.position[0], 1.5);
  EXPECT_EQ(pose.angularVelocity[2], 2.5);
  EXPECT_EQ(pose.trackingResult, 200);
  EXPECT_EQ(pose.timeOffset, static_cast<double>(-0.003f));

  void* component = static_cast<vr::ITrackedDeviceServerDriver&>(device).FindComponent(
      vr::kControllerComponentVersion);
  vr::InputStateRecord state;
  std::memset(&state, 0xAB, sizeof state);
  vr::InputStateRecord* returnedState =
      SlotOf<vr::InputStateRecord>(component, 0)(component, &state);
  EXPECT_EQ(returnedState, &state);
  EXPECT_EQ(state.packetNumber, 1u);
  EXPECT_EQ(state.pressedButtons, 0x300000000ull);
  EXPECT_EQ(state.axes[0].x, 0.25f);
  EXPECT_EQ(state.axes[0].y, 0.75f);

  // The object itself is untouched by the calls.
  EXPECT_EQ(vr::CurrentPoseOf(device).position[0], 1.5);
  EXPECT_EQ(device.ObjectId(), 7u);
}
#endif

}  // namespace
