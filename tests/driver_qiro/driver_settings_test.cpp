// The user's settings file as the driver meets it at Init: a table of files
// against the poses, events, haptic pulses and log lines the host sees, and
// files that cannot be read. The file's folder is a test folder, never the
// user's own.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge.h"
#include "driver_entry.h"
#include "driver_test_support.h"
#include "provider.h"
#include "qiro_standin.h"
#include "settings.h"
#include "settings_location.h"
#include "temp_folder.h"

namespace {

using drivertest::DriverTest;

constexpr float kS = 0.70710677f;  // sin 45° = cos 45°, as float
constexpr uint32_t kLeftId = 3;
constexpr uint32_t kRightId = 4;

// A pose as the host sees it: position x, y, z and rotation w, x, y, z.
struct HostPose {
  double position[3];
  double rotation[4];
};

// The frame every case pushes: the left hand turned 90° about y, its
// trigger held; the right hand unturned.
//   kit left  (0.1, 1.0, -0.3), rotation x, y, z, w = (0, s, 0, s)
//   kit right (-0.2, 1.1, -0.4), rotation (0, 0, 0, 1)
// The host's axes negate z and the rotation's w and z.
const HostPose kKitLeftAsIs = {{0.1, 1.0, 0.3}, {-kS, 0.0, kS, 0.0}};
const HostPose kKitRightAsIs = {{-0.2, 1.1, 0.4}, {-1.0, 0.0, 0.0, 0.0}};

struct SettingsCase {
  const char* name;
  const char* file;                   // null: no file
  std::vector<std::string> logLines;  // after the banner; "<f>" is the file's path
  HostPose left;                      // the host's left controller (id 3)
  HostPose right;                     // the host's right controller (id 4)
  uint32_t triggerId;                 // the controller the kit's left trigger reaches
  std::vector<std::string> pulses;    // after a 1000 µs pulse on left, then right
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

const std::string kDefaults =
    "left.position_offset [0, 0, 0], left.rotation_offset [0, 0, 0], "
    "right.position_offset [0, 0, 0], right.rotation_offset [0, 0, 0], swap_hands false, "
    "tracking_loss_ms 500, haptics true, left.enabled true, right.enabled true, "
    "left.smoothing false, right.smoothing false, smoothing_min_cutoff 2, smoothing_beta 30, "
    "smoothing_derivative_cutoff 1";
const std::vector<std::string> kPulsesAsIs = {"Runtime set_Qiro_TriggerHapticPulse 1 75",
                                              "Runtime set_Qiro_TriggerHapticPulse 2 75"};
const std::vector<std::string> kPulsesSwapped = {"Runtime set_Qiro_TriggerHapticPulse 2 75",
                                                 "Runtime set_Qiro_TriggerHapticPulse 1 75"};

std::string InForce(const std::string& from, const std::string& to) {
  std::string line = kDefaults;
  line.replace(line.find(from), from.size(), to);
  return line;
}

const SettingsCase kCases[] = {
    {"NoFile", nullptr, {}, kKitLeftAsIs, kKitRightAsIs, kLeftId, kPulsesAsIs},
    {"Empty",
     "",
     {"<f>: is empty; every setting has its default", "in force: " + kDefaults},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    {"EmptyObject",
     "{}",
     {"in force: " + kDefaults},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    // Kit z -0.3 + 0.1 = -0.2; the host's z is its negation.
    {"LeftPositionOffset",
     R"({"left": {"position_offset": [0, 0, 0.1]}})",
     {"in force: " + InForce("left.position_offset [0, 0, 0]", "left.position_offset [0, 0, 0.1]")},
     {{0.1, 1.0, 0.2}, {-kS, 0.0, kS, 0.0}},
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    // r * q = (s, 0, s, 0) * (s, s, 0, 0) = (0.5, 0.5, 0.5, -0.5); the host's
    // axes give (-0.5, 0.5, 0.5, 0.5). (q * r would give z +0.5, host -0.5.)
    {"LeftRotationOffset",
     R"({"left": {"rotation_offset": [90, 0, 0]}})",
     {"in force: " + InForce("left.rotation_offset [0, 0, 0]", "left.rotation_offset [90, 0, 0]")},
     {{0.1, 1.0, 0.3}, {-0.5, 0.5, 0.5, 0.5}},
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    {"RightPositionOffset",
     R"({"right": {"position_offset": [0.05, -0.02, 0]}})",
     {"in force: " +
      InForce("right.position_offset [0, 0, 0]", "right.position_offset [0.05, -0.02, 0]")},
     kKitLeftAsIs,
     {{-0.15, 1.08, 0.4}, {-1.0, 0.0, 0.0, 0.0}},
     kLeftId,
     kPulsesAsIs},
    // 90° about z: (s, 0, 0, s); the host's axes give (-s, 0, 0, -s).
    {"RightRotationOffset",
     R"({"right": {"rotation_offset": [0, 0, 90]}})",
     {"in force: " +
      InForce("right.rotation_offset [0, 0, 0]", "right.rotation_offset [0, 0, 90]")},
     kKitLeftAsIs,
     {{-0.2, 1.1, 0.4}, {-kS, 0.0, 0.0, -kS}},
     kLeftId,
     kPulsesAsIs},
    // The kit's left record drives the right controller, its trigger
    // included, and the right controller's pulses go to the kit's left hand.
    {"SwapHands",
     R"({"swap_hands": true})",
     {"in force: " + InForce("swap_hands false", "swap_hands true")},
     kKitRightAsIs,
     kKitLeftAsIs,
     kRightId,
     kPulsesSwapped},
    {"TrackingLoss",
     R"({"tracking_loss_ms": 0})",
     {"in force: " + InForce("tracking_loss_ms 500", "tracking_loss_ms 0")},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    {"HapticsOff",
     R"({"haptics": false})",
     {"in force: " + InForce("haptics true", "haptics false")},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     {}},
    // Swapped: the left controller shows the kit's right record moved by the
    // left offset, kit z -0.4 + 0.1 = -0.3; the right controller the kit's
    // left record turned by qx(90) * qy(90) = (0.5, 0.5, 0.5, 0.5):
    // (s, 0, s, 0) * (0.5, 0.5, 0.5, 0.5) = (0, s, s, 0).
    {"AllTogether",
     R"({"left": {"position_offset": [0, 0, 0.1]}, "right": {"rotation_offset": [90, 90, 0]},
         "swap_hands": true, "tracking_loss_ms": 1000, "haptics": false})",
     {"in force: left.position_offset [0, 0, 0.1], left.rotation_offset [0, 0, 0], "
      "right.position_offset [0, 0, 0], right.rotation_offset [90, 90, 0], swap_hands true, "
      "tracking_loss_ms 1000, haptics false, left.enabled true, right.enabled true, "
      "left.smoothing false, right.smoothing false, smoothing_min_cutoff 2, smoothing_beta 30, "
      "smoothing_derivative_cutoff 1"},
     {{-0.2, 1.1, 0.3}, {-1.0, 0.0, 0.0, 0.0}},
     {{0.1, 1.0, 0.3}, {0.0, kS, kS, 0.0}},
     kRightId,
     {}},
    {"WrongTypes",
     R"({"left": {"position_offset": "far"}, "right": 5, "swap_hands": "yes",
         "tracking_loss_ms": true, "haptics": 1})",
     {"<f>: haptics: is the number 1, not true or false; the default true is used",
      "<f>: left.position_offset: is the text \"far\", not an array of three numbers; the "
      "default [0, 0, 0] is used",
      "<f>: right: is the number 5, not an object; the defaults for this hand are used",
      "<f>: swap_hands: is the text \"yes\", not true or false; the default false is used",
      "<f>: tracking_loss_ms: is true, not a number; the default 500 is used",
      "in force: " + kDefaults},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    // A member out of range keeps its default; the others still apply.
    {"OutOfRange",
     R"({"left": {"position_offset": [0, 0, 1.5], "rotation_offset": [0, 200, 0]},
         "right": {"position_offset": [0, 0]}, "tracking_loss_ms": 20, "haptics": false})",
     {"<f>: left.position_offset: 1.5 is out of range (-1 to 1); the default [0, 0, 0] is used",
      "<f>: left.rotation_offset: 200 is out of range (-180 to 180); the default [0, 0, 0] is "
      "used",
      "<f>: right.position_offset: has 2 elements, not three; the default [0, 0, 0] is used",
      "<f>: tracking_loss_ms: 20 is out of range (0, or 50 to 10000); the default 500 is used",
      "in force: " + InForce("haptics true", "haptics false")},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     {}},
    // Nothing of a file that does not parse is used, not even what came
    // before the fault.
    {"Unparsable",
     R"({"swap_hands": true,)",
     {"<f>: is not valid JSON: Line 1, Column 21: Missing '}' or object member name; every "
      "setting has its default",
      "in force: " + kDefaults},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    // The parser quotes a repeated name as it stands; a carriage return in it
    // must not split the log line (the driver's log is line by line).
    {"RepeatedNameWithLineBreak",
     "{\"a\rb\": 1, \"a\rb\": 2}",
     {"<f>: is not valid JSON: Line 2, Column 8: Duplicate key: 'a?b'; every setting has its "
      "default",
      "in force: " + kDefaults},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    {"NotAnObject",
     "[1, 2]",
     {"<f>: holds an array ([1,2]), not a JSON object; every setting has its default",
      "in force: " + kDefaults},
     kKitLeftAsIs,
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
    {"UnknownMembers",
     R"({"colour": "red", "left": {"grip": 1, "position_offset": [0, 0.01, 0]}, "a\nb": 0})",
     {"<f>: a?b: is not a setting; ignored", "<f>: colour: is not a setting; ignored",
      "<f>: left.grip: is not a setting; ignored",
      "in force: " +
          InForce("left.position_offset [0, 0, 0]", "left.position_offset [0, 0.01, 0]")},
     {{0.1, 1.01, 0.3}, {-kS, 0.0, kS, 0.0}},
     kKitRightAsIs,
     kLeftId,
     kPulsesAsIs},
};

class SettingsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(folder.ok());
    qiro::SetLocalAppDataFolderForTesting(folder.Native("").u8string().c_str());
  }
  void TearDown() override {
    provider.Cleanup();
    qiro::SetLocalAppDataFolderForTesting(nullptr);
  }

  std::filesystem::path FilePath() const { return folder.Native("QIRO") / "settings.json"; }
  // The file's path as the driver names it.
  std::string FileName() const {
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    return folder.Native("").u8string() + separator + "QIRO" + separator + "settings.json";
  }
  void WriteFile(const std::string& text) const {
    std::filesystem::create_directories(folder.Native("QIRO"));
    std::ofstream(FilePath(), std::ios::binary) << text;
  }

  // Log lines of the settings, "<f>" for the file's path, "in force: ..." for
  // the settings line.
  std::vector<std::string> SettingsLines() const {
    const std::string problem = "Log QIRO settings: ";
    const std::string inForce = "Log QIRO settings in force: ";
    std::vector<std::string> lines;
    for (std::string line : host.Lines("Log")) {
      if (line.rfind(inForce, 0) == 0) {
        lines.push_back("in force: " + line.substr(inForce.size()));
      } else if (line.rfind(problem, 0) == 0) {
        line = line.substr(problem.size());
        if (line.rfind(FileName(), 0) == 0) {
          line = "<f>" + line.substr(FileName().size());
        }
        lines.push_back(line);
      }
    }
    return lines;
  }

  // Init, both controllers active, one frame; the poses it gave.
  void RunOneFrame(HostPose* left, HostPose* right, std::vector<std::string>* events) {
    ASSERT_EQ(provider.Init(host.Context()), 0);
    provider.LeftController()->OnActivate(kLeftId);
    provider.RightController()->OnActivate(kRightId);
    // The bridge's gate remembers the last angular velocity for good: each
    // frame brings new ones.
    static float spin = 0.0f;
    spin += 1.0f;
    TrackingFrame frame = drivertest::RestFrame();
    frame.left.position[0] = 0.1f;
    frame.left.position[1] = 1.0f;
    frame.left.position[2] = -0.3f;
    drivertest::SetRotation(frame.left, 0.0f, kS, 0.0f, kS);
    frame.left.buttons = 0x2;
    frame.right.position[0] = -0.2f;
    frame.right.position[1] = 1.1f;
    frame.right.position[2] = -0.4f;
    frame.leftAngularVelocity[0] = spin;
    frame.rightAngularVelocity[0] = spin;
    const std::vector<vr_host::HostCall> before = host.TakeCalls();
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
    for (const vr_host::HostCall& call : host.TakeCalls()) {
      if (call.kind == "PoseChanged") {
        HostPose& pose = call.objectId == kLeftId ? *left : *right;
        for (int i = 0; i < 3; ++i) {
          pose.position[i] = call.pose.position[i];
        }
        for (int i = 0; i < 4; ++i) {
          pose.rotation[i] = call.pose.rotation[i];
        }
      } else {
        events->push_back(call.line);
      }
    }
    for (const vr_host::HostCall& call : before) {
      host.Record(call);  // the log lines stay for SettingsLines
    }
  }

  void ExpectPose(const HostPose& actual, const HostPose& expected, const char* which) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(actual.position[i], expected.position[i], 1e-6) << which << " position " << i;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(actual.rotation[i], expected.rotation[i], 1e-6) << which << " rotation " << i;
    }
  }

  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  waymark::TempFolder folder;
};

class SettingsTableTest : public SettingsTest,
                          public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTableTest, PosesEventsPulsesAndLogLines) {
  const SettingsCase& c = GetParam();
  if (c.file != nullptr) {
    WriteFile(c.file);
  }
  HostPose left{}, right{};
  std::vector<std::string> events;
  RunOneFrame(&left, &right, &events);

  EXPECT_EQ(SettingsLines(), c.logLines);
  ExpectPose(left, c.left, "left");
  ExpectPose(right, c.right, "right");
  const std::string id = std::to_string(c.triggerId);
  EXPECT_EQ(events,
            (std::vector<std::string>{"ButtonTouched " + id + " 33", "ButtonPressed " + id + " 33",
                                      "AxisChanged " + id + " 1 1 0"}));

  host.Clear();
  vr::IVRControllerComponent* leftComponent = provider.LeftController();
  vr::IVRControllerComponent* rightComponent = provider.RightController();
  EXPECT_TRUE(leftComponent->PulseHaptics(0, 1000));
  EXPECT_TRUE(rightComponent->PulseHaptics(0, 1000));
  EXPECT_EQ(host.Lines("Runtime"), c.pulses);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                           return std::string(info.param.name);
                         });

// The offset is added after the turn-around, in the kit's axes: turned about
// the head at (0, 1.6, 0), the left hand at kit (0.1, 1.0, -0.3) is handed
// over at (-0.1, 1.0, 0.3), and the offset's z 0.1 makes it 0.4; the host's
// z is -0.4. (Added before the turn it would be -0.2.)
TEST_F(SettingsTest, PositionOffsetIsAddedAfterTheTurnAround) {
  WriteFile(R"({"left": {"position_offset": [0, 0, 0.1]}})");
  ASSERT_EQ(provider.Init(host.Context()), 0);
  provider.LeftController()->OnActivate(kLeftId);
  TrackingFrame frame = drivertest::RestFrame();
  frame.turnAround = 1;
  frame.headPosition[1] = 1.6f;
  frame.left.position[0] = 0.1f;
  frame.left.position[1] = 1.0f;
  frame.left.position[2] = -0.3f;
  frame.leftAngularVelocity[2] = 1234.0f;
  host.Clear();
  ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  frame.turnAround = 0;
  frame.leftAngularVelocity[2] = 1235.0f;
  ASSERT_EQ(qiro_standin_push_frame(&frame), 0);  // turned no longer: as it is, plus the offset

  std::vector<vr::PoseRecord> poses;
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind == "PoseChanged" && call.objectId == kLeftId) {
      poses.push_back(call.pose);
    }
  }
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_NEAR(poses[0].position[0], -0.1, 1e-6);
  EXPECT_NEAR(poses[0].position[1], 1.0, 1e-6);
  EXPECT_NEAR(poses[0].position[2], -0.4, 1e-6);
  EXPECT_NEAR(poses[1].position[0], 0.1, 1e-6);
  EXPECT_NEAR(poses[1].position[2], 0.2, 1e-6);
}

// A file the driver cannot read: one line, every default, and the driver
// loads and runs. Here the file's name is a folder.
TEST_F(SettingsTest, UnreadableFileStillLoadsTheDriver) {
  std::filesystem::create_directories(FilePath() / "inside");
  HostPose left{}, right{};
  std::vector<std::string> events;
  RunOneFrame(&left, &right, &events);

  const std::vector<std::string> lines = SettingsLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "<f>: is a folder, not a file; every setting has its default");
  EXPECT_EQ(lines[1], "in force: " + kDefaults);
  EXPECT_EQ(host.Lines("AnnounceDevice").size(), 2u);
  ExpectPose(left, kKitLeftAsIs, "left");
  ExpectPose(right, kKitRightAsIs, "right");
}

// Read at each Init: a file changed between two lives of the driver takes
// effect at the second, and a file removed gives the defaults back.
TEST_F(SettingsTest, ReadAgainAtEachInit) {
  WriteFile(R"({"swap_hands": true})");
  HostPose left{}, right{};
  std::vector<std::string> events;
  RunOneFrame(&left, &right, &events);
  ExpectPose(left, kKitRightAsIs, "swapped left");
  provider.Cleanup();

  std::filesystem::remove(FilePath());
  host.Clear();
  events.clear();
  RunOneFrame(&left, &right, &events);
  ExpectPose(left, kKitLeftAsIs, "left after the file went");
  EXPECT_EQ(SettingsLines(), std::vector<std::string>{});
}

// tracking_loss_ms sets the limit of the loss stages (the host's per-frame
// call finds the controllers out of range only after more than that long
// without a frame); 0 turns them off. The clock is the test's.
std::atomic<int64_t> g_now{5000000};
int64_t TestClock() { return g_now.load(); }

struct LossCase {
  const char* file;  // null: no file
  int64_t silentMs;  // no frame for this long, then the host's per-frame call
  bool lost;         // the controllers are then reported out of range (201)
};

void PrintTo(const LossCase& c, std::ostream* out) {
  *out << (c.file != nullptr ? c.file : "no file") << ", " << c.silentMs << " ms silent";
}

class SettingsLossTest : public SettingsTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(SettingsLossTest, LimitFromTheFile) {
  const LossCase& c = GetParam();
  if (c.file != nullptr) {
    WriteFile(c.file);
  }
  const qiro::TrackingClock previous = qiro::SetTrackingClock(&TestClock);
  g_now.fetch_add(100000000);  // far past the earlier cases' frames
  HostPose left{}, right{};
  std::vector<std::string> events;
  RunOneFrame(&left, &right, &events);
  host.Clear();
  g_now.fetch_add(c.silentMs);
  static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3();
  qiro::SetTrackingClock(previous);

  std::vector<std::string> lost;
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind == "PoseChanged" && call.pose.trackingResult == 201) {
      lost.push_back("lost " + std::to_string(call.objectId));
    }
  }
  EXPECT_EQ(lost,
            c.lost ? (std::vector<std::string>{"lost 3", "lost 4"}) : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Limits, SettingsLossTest,
                         ::testing::Values(LossCase{nullptr, 500, false},
                                           LossCase{nullptr, 501, true},
                                           LossCase{R"({"tracking_loss_ms": 1000})", 501, false},
                                           LossCase{R"({"tracking_loss_ms": 1000})", 1001, true},
                                           LossCase{R"({"tracking_loss_ms": 50})", 51, true},
                                           LossCase{R"({"tracking_loss_ms": 0})", 100000000, false},
                                           LossCase{R"({"tracking_loss_ms": 20})", 501, true}));

// The example a user starts from (qiro_sim --settings-example) reads back
// without a problem, every member from the file, every value a default.
TEST(SettingsExample, ReadsBackAsEveryDefault) {
  const qiro::SettingsReading reading = qiro::ParseSettingsText(qiro::SettingsExampleText());
  EXPECT_EQ(reading.state, qiro::SettingsFileState::kRead);
  EXPECT_TRUE(reading.problems.empty());
  for (const qiro::SettingSource source : reading.sources) {
    EXPECT_EQ(source, qiro::SettingSource::kFile);
  }
  EXPECT_EQ(qiro::SettingsInForceLine(reading.settings), kDefaults);
}

}  // namespace
