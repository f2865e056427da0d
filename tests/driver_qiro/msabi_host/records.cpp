/*
 * Builds three tracking-frame cases on first request and compares what the driver hands back
 * against them. Each FrameCase pairs a TrackingFrame the host pushes with the two pose records and
 * two input-state records it expects, plus the ordered host calls the frame should cause. SamePose
 * and SameInputState compare field by field with exact equality. They count differences in one
 * file-scope counter and describe only the first three into a Text. CheckCalls walks the recorded
 * host calls, skipping log and runtime calls, and reports the result through Check.
 */
#include "records.h"

#include <cstddef>

#include "freestanding.h"

namespace msabi {
namespace {

// With x, y, z = 0.125, 0.25, 0.375 a rotation of unit length, as the driver
// hands over no other: sqrt(1 - 0.21875).
constexpr float kW = 0.8838835f;

// Frame buttons: 0x01 pad click, 0x02 trigger, 0x04 menu, 0x08 system,
// 0x10 grip. Host buttons: 32 pad, 33 trigger, 1 menu, 0 system, 2 grip.
const ExpectedCall kFrame1Calls[] = {
    {CallKind::kTouched, 1, 1, {0, 0}},      {CallKind::kTouched, 1, 32, {0, 0}},
    {CallKind::kPressed, 1, 1, {0, 0}},      {CallKind::kPressed, 1, 32, {0, 0}},
    {CallKind::kAxis, 1, 0, {0.5f, -0.25f}}, {CallKind::kPose, 1, 280, {0, 0}},
    {CallKind::kTouched, 2, 2, {0, 0}},      {CallKind::kTouched, 2, 33, {0, 0}},
    {CallKind::kPressed, 2, 2, {0, 0}},      {CallKind::kPressed, 2, 33, {0, 0}},
    {CallKind::kAxis, 2, 1, {1.0f, 0.0f}},   {CallKind::kPose, 2, 280, {0, 0}},
};

// Frame 2: the left hand's releases come before its untouches, and its pad axis returns to zero.
// The right hand keeps grip and trigger and its trigger stays at 1.0, so only its pose is
// reported.
const ExpectedCall kFrame2Calls[] = {
    {CallKind::kReleased, 1, 1, {0, 0}},   {CallKind::kReleased, 1, 32, {0, 0}},
    {CallKind::kUntouched, 1, 1, {0, 0}},  {CallKind::kUntouched, 1, 32, {0, 0}},
    {CallKind::kAxis, 1, 0, {0.0f, 0.0f}}, {CallKind::kPose, 1, 280, {0, 0}},
    {CallKind::kPose, 2, 280, {0, 0}},
};

// Frame 3: neither hand changes a button or an axis, so only the two pose calls are expected.
const ExpectedCall kFrame3Calls[] = {
    {CallKind::kPose, 1, 280, {0, 0}},
    {CallKind::kPose, 2, 280, {0, 0}},
};

// One hand's values laid out flat, so each case can write a hand as a single braced literal.
// SetHand spreads them over the controller record and the frame's separate per-hand velocity
// arrays.
struct HandValues {
  float position[3];
  float rotation[4];  // x, y, z, w as the frame stores it
  int32_t buttons;
  int32_t padTouched;
  float pad[2];
  float velocity[3];
  float angularVelocity[3];
};

// Chooses the left or right record and its velocity arrays by `left`, then copies every field of
// `hand` into them.
void SetHand(TrackingFrame& frame, bool left, const HandValues& hand) {
  QiroControllerRecord& record = left ? frame.left : frame.right;
  float* velocity = left ? frame.leftVelocity : frame.rightVelocity;
  float* angularVelocity = left ? frame.leftAngularVelocity : frame.rightAngularVelocity;
  for (int i = 0; i < 3; ++i) {
    record.position[i] = hand.position[i];
    velocity[i] = hand.velocity[i];
    angularVelocity[i] = hand.angularVelocity[i];
  }
  for (int i = 0; i < 4; ++i) {
    record.rotation[i] = hand.rotation[i];
  }
  record.buttons = hand.buttons;
  record.padTouched = hand.padTouched;
  record.pad[0] = hand.pad[0];
  record.pad[1] = hand.pad[1];
}

// turnAround is set to 1 only in frame 3, the case whose expected poses are mirrored about the
// head.
void SetHead(TrackingFrame& frame, float x, float y, float z, uint8_t turnAround) {
  frame.headPosition[0] = x;
  frame.headPosition[1] = y;
  frame.headPosition[2] = z;
  frame.turnAround = turnAround;
}

// A tracked pose: the resting pose's fixed parts, tracking running, and the
// given motion (the host's axes: z and the quaternion's w and z negated
// relative to the frame's; quaternion stored w, x, y, z).
vr::PoseRecord TrackedPose(const double position[3], const double rotation[4],
                           const double velocity[3], const double angularVelocity[3]) {
  // Starting from RestingPose keeps the time offset and driver-from-head transform equal to a
  // resting controller's. Only trackingResult (set to 200), poseValid, connected and the motion
  // fields change.
  vr::PoseRecord pose = RestingPose();
  pose.trackingResult = 200;
  pose.poseValid = 1;
  pose.connected = 1;
  for (int i = 0; i < 3; ++i) {
    pose.position[i] = position[i];
    pose.velocity[i] = velocity[i];
    pose.angularVelocity[i] = angularVelocity[i];
  }
  for (int i = 0; i < 4; ++i) {
    pose.rotation[i] = rotation[i];
  }
  return pose;
}

// Zeroed first because SameInputState compares all five axes and the counts of buttons. Axes 2 to
// 4 and y of axis 1 must therefore be zero. Axis 0 carries the pad and axis 1's x the trigger.
vr::InputStateRecord InputState(uint32_t packet, uint64_t pressed, uint64_t touched, float padX,
                                float padY, float trigger) {
  vr::InputStateRecord state;
  memset(&state, 0, sizeof state);
  state.packetNumber = packet;
  state.pressedButtons = pressed;
  state.touchedButtons = touched;
  state.axes[0].x = padX;
  state.axes[0].y = padY;
  state.axes[1].x = trigger;
  return state;
}

// Filled by BuildCases; g_built records that it ran, so FrameCaseAt builds them only once.
FrameCase g_cases[kFrameCases];
bool g_built = false;

void BuildCases() {
  for (FrameCase& c : g_cases) {
    // Zeroing every case first leaves each frame field that SetHead and SetHand do not write at
    // zero.
    memset(&c, 0, sizeof c);
  }

  // 1: left hand touches and clicks the pad and presses the menu button;
  // right hand pulls the trigger and the grip.
  {
    FrameCase& c = g_cases[0];
    c.name = "frame 1 (buttons down)";
    SetHead(c.frame, 0.0f, 1.5f, 0.0f, 0);
    // Buttons 0x05 are pad click (0x01) plus menu (0x04), with the pad touched at (0.5, -0.25).
    SetHand(c.frame, true,
            {{0.25f, 1.0f, -0.5f},
             {0.125f, 0.25f, 0.375f, kW},
             0x05,
             1,
             {0.5f, -0.25f},
             {1.0f, 2.0f, 3.0f},
             {0.5f, 0.0f, 0.0f}});
    // Buttons 0x12 are trigger (0x02) plus grip (0x10), so host buttons 33 and 2.
    SetHand(c.frame, false,
            {{-0.25f, 1.25f, -0.75f},
             {0.0f, 0.0f, 0.0f, 1.0f},
             0x12,
             0,
             {0.0f, 0.0f},
             {-1.0f, 0.5f, 0.0f},
             {0.0f, 0.25f, 0.0f}});
    // The frame's z of -0.5 becomes 0.5, while velocity and angular velocity are expected
    // unchanged.
    const double leftPosition[3] = {0.25, 1.0, 0.5};
    // Frame quaternion (x, y, z, w) = (0.125, 0.25, 0.375, kW) becomes (w, x, y, z) = (-kW, 0.125,
    // 0.25, -0.375): w and z negated and w moved first.
    const double leftRotation[4] = {-static_cast<double>(kW), 0.125, 0.25, -0.375};
    const double leftVelocity[3] = {1.0, 2.0, 3.0};
    const double leftAngular[3] = {0.5, 0.0, 0.0};
    const double rightPosition[3] = {-0.25, 1.25, 0.75};
    // The identity (0, 0, 0, 1) becomes w = -1 with x, y, z zero.
    const double rightRotation[4] = {-1.0, 0.0, 0.0, 0.0};
    const double rightVelocity[3] = {-1.0, 0.5, 0.0};
    const double rightAngular[3] = {0.0, 0.25, 0.0};
    c.pose[0] = TrackedPose(leftPosition, leftRotation, leftVelocity, leftAngular);
    c.pose[1] = TrackedPose(rightPosition, rightRotation, rightVelocity, rightAngular);
    // Mask 0x100000002 sets bits 1 and 32, which are host menu and pad. Touched equals pressed
    // here, and the pad values match the frame.
    c.inputState[0] = InputState(1, 0x100000002ull, 0x100000002ull, 0.5f, -0.25f, 0.0f);
    // Mask 0x200000004 sets bits 2 and 33, which are grip and trigger, with the trigger at 1.0 on
    // axis 1.
    c.inputState[1] = InputState(1, 0x200000004ull, 0x200000004ull, 0.0f, 0.0f, 1.0f);
    c.calls = kFrame1Calls;
    c.callCount = sizeof kFrame1Calls / sizeof kFrame1Calls[0];
  }
  // 2: left hand lets go of everything; right hand moves away, still holding.
  {
    FrameCase& c = g_cases[1];
    c.name = "frame 2 (left buttons up)";
    SetHead(c.frame, 0.0f, 1.5f, 0.0f, 0);
    SetHand(c.frame, true,
            {{0.25f, 1.0f, -0.5f},
             {0.125f, 0.25f, 0.375f, kW},
             0,
             0,
             {0.0f, 0.0f},
             {1.0f, 2.0f, 3.0f},
             {0.75f, 0.0f, 0.0f}});
    SetHand(c.frame, false,
            {{-0.25f, 1.25f, -1.0f},
             {0.0f, 0.0f, 0.0f, 1.0f},
             0x12,
             0,
             {0.0f, 0.0f},
             {-1.0f, 0.5f, 0.0f},
             {0.0f, 0.5f, 0.0f}});
    const double leftPosition[3] = {0.25, 1.0, 0.5};
    const double leftRotation[4] = {-static_cast<double>(kW), 0.125, 0.25, -0.375};
    const double leftVelocity[3] = {1.0, 2.0, 3.0};
    const double leftAngular[3] = {0.75, 0.0, 0.0};
    // The right hand moved to frame z -1.0, so the expected host z is 1.0.
    const double rightPosition[3] = {-0.25, 1.25, 1.0};
    const double rightRotation[4] = {-1.0, 0.0, 0.0, 0.0};
    const double rightVelocity[3] = {-1.0, 0.5, 0.0};
    const double rightAngular[3] = {0.0, 0.5, 0.0};
    c.pose[0] = TrackedPose(leftPosition, leftRotation, leftVelocity, leftAngular);
    c.pose[1] = TrackedPose(rightPosition, rightRotation, rightVelocity, rightAngular);
    // Packet 2 with nothing held on the left, which is what drives the releases, untouches and
    // zero axis in kFrame2Calls.
    c.inputState[0] = InputState(2, 0, 0, 0.0f, 0.0f, 0.0f);
    c.inputState[1] = InputState(2, 0x200000004ull, 0x200000004ull, 0.0f, 0.0f, 1.0f);
    c.calls = kFrame2Calls;
    c.callCount = sizeof kFrame2Calls / sizeof kFrame2Calls[0];
  }
  // 3: turned around, head at (0.5, 1.5, -0.25): both hands mirrored through
  // the vertical axis through the head and turned a half turn about it.
  {
    FrameCase& c = g_cases[2];
    c.name = "frame 3 (turned around)";
    SetHead(c.frame, 0.5f, 1.5f, -0.25f, 1);
    SetHand(c.frame, true,
            {{0.25f, 1.0f, -0.5f},
             {0.125f, 0.25f, 0.375f, kW},
             0,
             0,
             {0.0f, 0.0f},
             {1.0f, 2.0f, 3.0f},
             {1.0f, 0.0f, 0.0f}});
    SetHand(c.frame, false,
            {{-0.25f, 1.25f, -1.0f},
             {0.0f, 0.0f, 0.0f, 1.0f},
             0x12,
             0,
             {0.0f, 0.0f},
             {-1.0f, 0.5f, 0.0f},
             {0.0f, 0.75f, 0.0f}});
    // The half turn about the vertical through x = 0.5, z = -0.25 maps (0.25, z -0.5) to x = 2*0.5
    // - 0.25 = 0.75 and z = 2*(-0.25) + 0.5 = 0.0. Negating z keeps it 0.0.
    const double leftPosition[3] = {0.75, 1.0, 0.0};
    // The half turn (x, y, z, w) = (0, 1, 0, 0) times the frame quaternion gives (0.375, kW,
    // -0.125, -0.25). Negating w and z and storing w first gives (0.25, 0.375, kW, 0.125).
    const double leftRotation[4] = {0.25, 0.375, static_cast<double>(kW), 0.125};
    // The half turn negates x and z of the velocity, (1, 2, 3) to (-1, 2, -3), while angular
    // velocities are expected as given.
    const double leftVelocity[3] = {-1.0, 2.0, -3.0};
    const double leftAngular[3] = {1.0, 0.0, 0.0};
    // (-0.25, z -1.0) maps to x = 1.25 and z = 0.5, which the host's z negation turns into -0.5.
    const double rightPosition[3] = {1.25, 1.25, -0.5};
    const double rightRotation[4] = {0.0, 0.0, 1.0, 0.0};
    const double rightVelocity[3] = {1.0, 0.5, 0.0};
    const double rightAngular[3] = {0.0, 0.75, 0.0};
    c.pose[0] = TrackedPose(leftPosition, leftRotation, leftVelocity, leftAngular);
    c.pose[1] = TrackedPose(rightPosition, rightRotation, rightVelocity, rightAngular);
    c.inputState[0] = InputState(3, 0, 0, 0.0f, 0.0f, 0.0f);
    c.inputState[1] = InputState(3, 0x200000004ull, 0x200000004ull, 0.0f, 0.0f, 1.0f);
    c.calls = kFrame3Calls;
    c.callCount = sizeof kFrame3Calls / sizeof kFrame3Calls[0];
  }
  g_built = true;
}

// One run of consecutive doubles in PoseRecord: element i is read at offset + 8 * i.
struct DoubleField {
  const char* name;
  size_t offset;
  int count;
};

// Lists the double fields SamePose checks; the integer fields are compared one by one after the
// loop.
const DoubleField kPoseDoubles[] = {
    {"timeOffset", offsetof(vr::PoseRecord, timeOffset), 1},
    {"worldFromDriverRotation", offsetof(vr::PoseRecord, worldFromDriverRotation), 4},
    {"worldFromDriverTranslation", offsetof(vr::PoseRecord, worldFromDriverTranslation), 3},
    {"driverFromHeadRotation", offsetof(vr::PoseRecord, driverFromHeadRotation), 4},
    {"driverFromHeadTranslation", offsetof(vr::PoseRecord, driverFromHeadTranslation), 3},
    {"position", offsetof(vr::PoseRecord, position), 3},
    {"velocity", offsetof(vr::PoseRecord, velocity), 3},
    {"acceleration", offsetof(vr::PoseRecord, acceleration), 3},
    {"rotation", offsetof(vr::PoseRecord, rotation), 4},
    {"angularVelocity", offsetof(vr::PoseRecord, angularVelocity), 3},
    {"angularAcceleration", offsetof(vr::PoseRecord, angularAcceleration), 3},
};

// Shared by SamePose and SameInputState, each of which resets it on entry. Differs increments it
// for every difference, including the ones not described.
int g_differences = 0;

// Counts every difference but writes the field name only for the first three. An index of -1 marks
// a single value, so no brackets, as in "rotation[2] " versus "timeOffset ".
void Differs(Text& detail, const char* name, int index) {
  if (++g_differences > 3) {
    return;  // the first few say enough
  }
  detail.Add(name);
  if (index >= 0) {
    detail.Add("[").Add(static_cast<uint64_t>(index)).Add("]");
  }
  detail.Add(" ");
}

void DiffersDouble(Text& detail, const char* name, int index, double got, double want) {
  Differs(detail, name, index);
  // Differs has already incremented the counter, so this tests whether the difference just counted
  // was one of the first three.
  if (g_differences <= 3) {
    detail.Add("is ").AddDouble(got).Add(" not ").AddDouble(want).Add("; ");
  }
}

void DiffersNumber(Text& detail, const char* name, uint64_t got, uint64_t want) {
  Differs(detail, name, -1);
  if (g_differences <= 3) {
    detail.Add("is ").AddHex(got).Add(" not ").AddHex(want).Add("; ");
  }
}

// Text for failure details; "?" only for a value outside the listed kinds.
const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::kGetInterface: return "GetInterface";
    case CallKind::kAnnounce: return "AnnounceDevice";
    case CallKind::kPose: return "PoseChanged";
    case CallKind::kPressed: return "ButtonPressed";
    case CallKind::kReleased: return "ButtonReleased";
    case CallKind::kTouched: return "ButtonTouched";
    case CallKind::kUntouched: return "ButtonUntouched";
    case CallKind::kAxis: return "AxisChanged";
    case CallKind::kHostReserved: return "a reserved host slot";
    case CallKind::kWriteProperty: return "WriteProperties";
    case CallKind::kContainerOf: return "ContainerOf";
    case CallKind::kLog: return "Log";
    case CallKind::kRuntime: return "runtime";
  }
  return "?";
}

// Writes a call as, for example, "AxisChanged(1, 0)".
void DescribeCall(Text& text, CallKind kind, uint32_t objectId, uint32_t number) {
  text.Add(KindName(kind))
      .Add("(")
      .Add(static_cast<uint64_t>(objectId))
      .Add(", ")
      .Add(static_cast<uint64_t>(number))
      .Add(")");
}

}  // namespace

// Two rotations are set to identity with w first. The time offset and head translation are float
// constants widened to double, so they equal exactly what a float value becomes in a double, not
// the double nearest the decimal.
vr::PoseRecord RestingPose() {
  vr::PoseRecord pose;
  memset(&pose, 0, sizeof pose);
  pose.timeOffset = static_cast<double>(-0.003f);
  pose.worldFromDriverRotation[0] = 1.0;
  pose.driverFromHeadRotation[0] = 1.0;
  pose.driverFromHeadTranslation[1] = static_cast<double>(0.007f);
  pose.driverFromHeadTranslation[2] = static_cast<double>(-0.073f);
  return pose;
}

// index must lie in 0 to kFrameCases - 1.
const FrameCase& FrameCaseAt(int index) {
  if (!g_built) {
    BuildCases();
  }
  return g_cases[index];
}

// Copies each double out of the raw bytes at its offset. `!(a == b)` counts a NaN as different
// even from itself, while 0.0 and -0.0 compare equal.
bool SamePose(const vr::PoseRecord& got, const vr::PoseRecord& want, Text& detail) {
  g_differences = 0;
  const unsigned char* gotBytes = reinterpret_cast<const unsigned char*>(&got);
  const unsigned char* wantBytes = reinterpret_cast<const unsigned char*>(&want);
  for (const DoubleField& field : kPoseDoubles) {
    for (int i = 0; i < field.count; ++i) {
      double a, b;
      memcpy(&a, gotBytes + field.offset + 8 * i, 8);
      memcpy(&b, wantBytes + field.offset + 8 * i, 8);
      if (!(a == b)) {
        DiffersDouble(detail, field.name, field.count > 1 ? i : -1, a, b);
      }
    }
  }
  if (got.trackingResult != want.trackingResult) {
    // Cast to uint32_t before widening, so the value prints as 32-bit hex.
    DiffersNumber(detail, "trackingResult", static_cast<uint32_t>(got.trackingResult),
                  static_cast<uint32_t>(want.trackingResult));
  }
  if (got.poseValid != want.poseValid) {
    DiffersNumber(detail, "poseValid", got.poseValid, want.poseValid);
  }
  if (got.driftFlag != want.driftFlag) {
    DiffersNumber(detail, "driftFlag", got.driftFlag, want.driftFlag);
  }
  if (got.headModelFlag != want.headModelFlag) {
    DiffersNumber(detail, "headModelFlag", got.headModelFlag, want.headModelFlag);
  }
  if (got.connected != want.connected) {
    DiffersNumber(detail, "connected", got.connected, want.connected);
  }
  if (g_differences > 3) {
    // With five differences, for instance, this appends "and 2 more" after the three described.
    detail.Add("and ").Add(static_cast<uint64_t>(g_differences - 3)).Add(" more");
  }
  return g_differences == 0;
}

bool SameInputState(const vr::InputStateRecord& got, const vr::InputStateRecord& want,
                    Text& detail) {
  g_differences = 0;
  if (got.packetNumber != want.packetNumber) {
    DiffersNumber(detail, "packetNumber", got.packetNumber, want.packetNumber);
  }
  if (got.pressedButtons != want.pressedButtons) {
    DiffersNumber(detail, "pressedButtons", got.pressedButtons, want.pressedButtons);
  }
  if (got.touchedButtons != want.touchedButtons) {
    DiffersNumber(detail, "touchedButtons", got.touchedButtons, want.touchedButtons);
  }
  for (int i = 0; i < 5; ++i) {
    if (!(got.axes[i].x == want.axes[i].x)) {
      DiffersDouble(detail, "axes.x", i, got.axes[i].x, want.axes[i].x);
    }
    if (!(got.axes[i].y == want.axes[i].y)) {
      DiffersDouble(detail, "axes.y", i, got.axes[i].y, want.axes[i].y);
    }
  }
  if (g_differences > 3) {
    detail.Add("and ").Add(static_cast<uint64_t>(g_differences - 3)).Add(" more");
  }
  return g_differences == 0;
}

// Stops at the first mismatch or the first call beyond `count`. Pose calls match on kind, object
// id and number alone. Axis calls must also match both values exactly, and button calls must also
// carry time 0.0.
bool CheckCalls(const ExpectedCall* expected, int count, const char* what) {
  Text detail;
  int seen = 0;
  bool ok = true;
  const int total = CallCount();
  for (int i = 0; i < total && ok; ++i) {
    const HostCall& call = CallAt(i);
    if (call.kind == CallKind::kLog || call.kind == CallKind::kRuntime) {
      continue;
    }
    if (seen == count) {
      detail.Add("unexpected ");
      DescribeCall(detail, call.kind, call.objectId, call.number);
      ok = false;
      break;
    }
    const ExpectedCall& want = expected[seen];
    bool same =
        call.kind == want.kind && call.objectId == want.objectId && call.number == want.number;
    if (same && call.kind == CallKind::kAxis) {
      same = call.axis[0] == want.axis[0] && call.axis[1] == want.axis[1];
    }
    if (same && (call.kind == CallKind::kPressed || call.kind == CallKind::kReleased ||
                 call.kind == CallKind::kTouched || call.kind == CallKind::kUntouched)) {
      same = call.time == 0.0;
    }
    if (!same) {
      detail.Add("call ").Add(static_cast<uint64_t>(seen)).Add(" is ");
      DescribeCall(detail, call.kind, call.objectId, call.number);
      if (call.kind == CallKind::kAxis) {
        detail.Add(" (").AddDouble(call.axis[0]).Add(", ").AddDouble(call.axis[1]).Add(")");
      }
      // Time is shown only when it is non-zero, the one way a button call can fail with its kind,
      // id and number right.
      if (call.kind != CallKind::kAxis && call.time != 0.0) {
        detail.Add(" at time ").AddDouble(call.time);
      }
      detail.Add(", want ");
      DescribeCall(detail, want.kind, want.objectId, want.number);
      ok = false;
      break;
    }
    ++seen;
  }
  // All recorded calls matched but too few came: with frame 3's two poses and one call recorded
  // this gives "1 calls, want 2".
  if (ok && seen != count) {
    detail.Add(static_cast<uint64_t>(seen)).Add(" calls, want ").Add(static_cast<uint64_t>(count));
    ok = false;
  }
  return Check(ok, what, detail.Get());
}

}  // namespace msabi
