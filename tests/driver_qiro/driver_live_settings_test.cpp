// Settings changed while the driver runs: the real file in a test folder,
// the provider's own check (PollSettings, which the watcher thread also
// calls every 250 ms: after a save, two checks with the file unchanged
// always apply it, whoever makes them), then the first frame after.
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
#include "settings_location.h"
#include "temp_folder.h"

namespace {

using drivertest::DriverTest;

constexpr float kS = 0.70710677f;
constexpr uint32_t kLeftId = 3;
constexpr uint32_t kRightId = 4;

struct HostPose {
  double position[3];
  double rotation[4];
};

// The kit's left hand turned 90° about y with its trigger held; the right
// hand unturned. The host's axes negate z and the rotation's w and z.
const HostPose kKitLeftAsIs = {{0.1, 1.0, 0.3}, {-kS, 0.0, kS, 0.0}};
const HostPose kKitRightAsIs = {{-0.2, 1.1, 0.4}, {-1.0, 0.0, 0.0, 0.0}};

const std::vector<std::string> kTriggerReleased = {"ButtonReleased 3 33", "ButtonUntouched 3 33",
                                                   "AxisChanged 3 1 0 0"};

class LiveSettingsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    qiro::SetLocalAppDataFolderForTesting(folder.Native("").u8string().c_str());
  }
  void TearDown() override {
    provider.Cleanup();
    qiro::SetLocalAppDataFolderForTesting(nullptr);
  }

  std::filesystem::path FilePath() const { return folder.Native("QIRO") / "settings.json"; }

  // Saved as an editor that writes a temporary file and renames it does;
  // each save a different length, so its stamp differs from the last one
  // even within one tick of the file system's clock.
  void Save(const std::string& text) {
    std::filesystem::create_directories(folder.Native("QIRO"));
    const std::filesystem::path temporary = folder.Native("QIRO") / "settings.json.tmp";
    std::ofstream(temporary, std::ios::binary) << text << std::string(++saves_, ' ');
    std::filesystem::rename(temporary, FilePath());
  }
  // Two checks with the file as it is: the save is in force for the next frame.
  void Apply() {
    provider.PollSettings();
    provider.PollSettings();
  }

  void Start(const char* file) {
    if (file != nullptr) {
      Save(file);
    }
    ASSERT_EQ(provider.Init(host.Context()), 0);
    provider.LeftController()->OnActivate(kLeftId);
    provider.RightController()->OnActivate(kRightId);
  }

  // The frame every case pushes; each with new angular velocities, so that
  // the bridge hands every one over (its gate outlives a test: the count
  // goes on across tests).
  TrackingFrame Frame() {
    static float spin_ = 0.0f;
    spin_ += 1.0f;
    TrackingFrame frame = drivertest::RestFrame();
    frame.left.position[0] = 0.1f;
    frame.left.position[1] = 1.0f;
    frame.left.position[2] = -0.3f;
    drivertest::SetRotation(frame.left, 0.0f, kS, 0.0f, kS);
    frame.left.buttons = 0x2;
    frame.right.position[0] = -0.2f;
    frame.right.position[1] = 1.1f;
    frame.right.position[2] = -0.4f;
    frame.leftAngularVelocity[0] = spin_;
    frame.rightAngularVelocity[0] = spin_;
    return frame;
  }

  // The host calls a frame caused, other than poses and log lines, and the
  // last pose of each controller.
  struct Seen {
    std::vector<std::string> events;
    std::vector<vr::PoseRecord> left;
    std::vector<vr::PoseRecord> right;
  };
  Seen Take() {
    Seen seen;
    for (const vr_host::HostCall& call : host.TakeCalls()) {
      if (call.kind == "PoseChanged") {
        (call.objectId == kLeftId ? seen.left : seen.right).push_back(call.pose);
      } else if (call.kind != "Log" && call.kind != "GetInterface") {
        seen.events.push_back(call.line);
      }
    }
    return seen;
  }
  Seen Push(const TrackingFrame& frame) {
    host.Clear();
    EXPECT_EQ(qiro_standin_push_frame(&frame), 0);
    return Take();
  }

  std::vector<std::string> ChangedLines() const {
    const std::string prefix = "Log QIRO settings changed: ";
    std::vector<std::string> lines;
    for (const std::string& line : host.Lines("Log")) {
      if (line.rfind(prefix, 0) == 0) {
        lines.push_back(line.substr(prefix.size()));
      }
    }
    return lines;
  }

  std::vector<std::string> Pulses() {
    host.Clear();
    provider.LeftController()->PulseHaptics(0, 1000);
    provider.RightController()->PulseHaptics(0, 1000);
    return host.Lines("Runtime");
  }

  static void ExpectPose(const vr::PoseRecord& actual, const HostPose& expected, const char* which) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(actual.position[i], expected.position[i], 1e-6) << which << " position " << i;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(actual.rotation[i], expected.rotation[i], 1e-6) << which << " rotation " << i;
    }
  }

  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  waymark::TempFolder folder;
  int saves_ = 0;
};

// One change per member, from no file: what the first frame after it gives.
struct LiveCase {
  const char* name;
  const char* file;
  const char* changed;               // the log line's member list
  std::vector<std::string> events;   // the change-over and the frame, in order
  HostPose left;                     // the frame's poses (when it gives one)
  HostPose right;
  bool leftConnected;
  std::vector<std::string> pulses;   // a 1000 µs pulse on left, then right
};

void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kPulsesAsIs = {"Runtime set_Qiro_TriggerHapticPulse 1 75",
                                              "Runtime set_Qiro_TriggerHapticPulse 2 75"};

const LiveCase kLiveCases[] = {
    {"LeftPositionOffset", R"({"left": {"position_offset": [0, 0, 0.1]}})",
     "left.position_offset [0, 0, 0.1]", {}, {{0.1, 1.0, 0.2}, {-kS, 0.0, kS, 0.0}},
     kKitRightAsIs, true, kPulsesAsIs},
    // r * q = (s, 0, s, 0) * (s, s, 0, 0) = (0.5, 0.5, 0.5, -0.5); host (-0.5, 0.5, 0.5, 0.5).
    {"LeftRotationOffset", R"({"left": {"rotation_offset": [90, 0, 0]}})",
     "left.rotation_offset [90, 0, 0]", {}, {{0.1, 1.0, 0.3}, {-0.5, 0.5, 0.5, 0.5}},
     kKitRightAsIs, true, kPulsesAsIs},
    {"RightPositionOffset", R"({"right": {"position_offset": [0.05, -0.02, 0]}})",
     "right.position_offset [0.05, -0.02, 0]", {}, kKitLeftAsIs,
     {{-0.15, 1.08, 0.4}, {-1.0, 0.0, 0.0, 0.0}}, true, kPulsesAsIs},
    {"RightRotationOffset", R"({"right": {"rotation_offset": [0, 0, 90]}})",
     "right.rotation_offset [0, 0, 90]", {}, kKitLeftAsIs,
     {{-0.2, 1.1, 0.4}, {-kS, 0.0, 0.0, -kS}}, true, kPulsesAsIs},
    // The left controller lets go of the trigger before the hands change
    // over; then the kit's left record, trigger held, drives the right one.
    {"SwapHands", R"({"swap_hands": true})", "swap_hands true",
     {"ButtonReleased 3 33", "ButtonUntouched 3 33", "AxisChanged 3 1 0 0", "ButtonTouched 4 33",
      "ButtonPressed 4 33", "AxisChanged 4 1 1 0"},
     kKitRightAsIs, kKitLeftAsIs, true,
     {"Runtime set_Qiro_TriggerHapticPulse 2 75", "Runtime set_Qiro_TriggerHapticPulse 1 75"}},
    {"HapticsOff", R"({"haptics": false})", "haptics false", {}, kKitLeftAsIs, kKitRightAsIs,
     true, {}},
    // Switched off: the trigger is let go, one pose not connected at the
    // last position; the right hand goes on, and only it vibrates.
    {"LeftDisabled", R"({"left": {"enabled": false}})", "left.enabled false", kTriggerReleased,
     kKitLeftAsIs, kKitRightAsIs, false, {"Runtime set_Qiro_TriggerHapticPulse 2 75"}},
    {"RightDisabled", R"({"right": {"enabled": false}})", "right.enabled false", {},
     kKitLeftAsIs, kKitRightAsIs, true, {"Runtime set_Qiro_TriggerHapticPulse 1 75"}},
    // The filter starts afresh with this frame: it passes unchanged.
    {"LeftSmoothing", R"({"left": {"smoothing": true}})", "left.smoothing true", {},
     kKitLeftAsIs, kKitRightAsIs, true, kPulsesAsIs},
    {"RightSmoothing", R"({"right": {"smoothing": true}})", "right.smoothing true", {},
     kKitLeftAsIs, kKitRightAsIs, true, kPulsesAsIs},
    {"MinCutoff", R"({"smoothing_min_cutoff": 5})", "smoothing_min_cutoff 5", {}, kKitLeftAsIs,
     kKitRightAsIs, true, kPulsesAsIs},
    {"Beta", R"({"smoothing_beta": 0})", "smoothing_beta 0", {}, kKitLeftAsIs, kKitRightAsIs,
     true, kPulsesAsIs},
    {"DerivativeCutoff", R"({"smoothing_derivative_cutoff": 3.5})",
     "smoothing_derivative_cutoff 3.5", {}, kKitLeftAsIs, kKitRightAsIs, true, kPulsesAsIs},
    {"TrackingLoss", R"({"tracking_loss_ms": 2000})", "tracking_loss_ms 2000", {}, kKitLeftAsIs,
     kKitRightAsIs, true, kPulsesAsIs},
};

class LiveChangeTest : public LiveSettingsTest, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveChangeTest, AppliesAtTheNextFrame) {
  const LiveCase& c = GetParam();
  Start(nullptr);
  Push(Frame());  // the trigger is held from here on
  Save(c.file);
  Apply();
  EXPECT_EQ(ChangedLines(), std::vector<std::string>{c.changed});

  const Seen seen = Push(Frame());
  EXPECT_EQ(seen.events, c.events);
  ASSERT_FALSE(seen.left.empty());
  ASSERT_FALSE(seen.right.empty());
  const vr::PoseRecord& left = seen.left.back();
  EXPECT_EQ(left.connected, c.leftConnected ? 1 : 0);
  EXPECT_EQ(left.poseValid, c.leftConnected ? 1 : 0);
  EXPECT_EQ(left.trackingResult, c.leftConnected ? 200 : 1);
  ExpectPose(left, c.left, "left");
  const vr::PoseRecord& right = seen.right.back();
  ExpectPose(right, c.right, "right");
  EXPECT_EQ(Pulses(), c.pulses);
}

INSTANTIATE_TEST_SUITE_P(Members, LiveChangeTest, ::testing::ValuesIn(kLiveCases),
                         [](const ::testing::TestParamInfo<LiveCase>& info) {
                           return std::string(info.param.name);
                         });

// Swapped back and forth with both triggers held: each change lets go of
// everything first (left, then right), then the frame presses again.
TEST_F(LiveSettingsTest, SwapWithBothTriggersHeldReleasesInOrder) {
  Start(nullptr);
  TrackingFrame frame = Frame();
  frame.right.buttons = 0x2;
  Push(frame);
  Save(R"({"swap_hands": true})");
  Apply();
  frame = Frame();
  frame.right.buttons = 0x2;
  const Seen seen = Push(frame);
  EXPECT_EQ(seen.events, (std::vector<std::string>{
                             "ButtonReleased 3 33", "ButtonUntouched 3 33", "AxisChanged 3 1 0 0",
                             "ButtonReleased 4 33", "ButtonUntouched 4 33", "AxisChanged 4 1 0 0",
                             "ButtonTouched 4 33", "ButtonPressed 4 33", "AxisChanged 4 1 1 0",
                             "ButtonTouched 3 33", "ButtonPressed 3 33", "AxisChanged 3 1 1 0"}));
}

// Switched off, then on: off at once without a frame (the host's per-frame
// check takes it up), and back with the next frame.
TEST_F(LiveSettingsTest, SwitchedOffWithoutFramesThenBackWithTheNextFrame) {
  Start(nullptr);
  Push(Frame());
  Save(R"({"left": {"enabled": false}})");
  Apply();
  host.Clear();
  static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3();
  Seen seen = Take();
  EXPECT_EQ(seen.events, kTriggerReleased);
  ASSERT_EQ(seen.left.size(), 1u);
  EXPECT_EQ(seen.left[0].connected, 0);
  EXPECT_EQ(seen.left[0].trackingResult, 1);
  EXPECT_TRUE(seen.right.empty());

  Save(R"({"left": {"enabled": true}})");
  Apply();
  seen = Push(Frame());
  EXPECT_EQ(seen.events,
            (std::vector<std::string>{"ButtonTouched 3 33", "ButtonPressed 3 33", "AxisChanged 3 1 1 0"}));
  ASSERT_EQ(seen.left.size(), 1u);
  EXPECT_EQ(seen.left[0].connected, 1);
  EXPECT_EQ(seen.left[0].trackingResult, 200);
  ExpectPose(seen.left[0], kKitLeftAsIs, "left back");
}

// Smoothing on: the second frame is smoothed (worked out apart: x from 0.1
// to 0.2 with the defaults gives 0.1578005); after a loss the filter
// starts afresh, so the frame that brings the hand back is not pulled
// toward where it was lost.
std::atomic<int64_t> g_now{900000000};
int64_t TestClock() { return g_now.load(); }

TEST_F(LiveSettingsTest, SmoothingAndItsResetAfterALoss) {
  const qiro::TrackingClock previous = qiro::SetTrackingClock(&TestClock);
  Start(R"({"left": {"smoothing": true}})");
  Push(Frame());
  TrackingFrame moved = Frame();
  moved.left.position[0] = 0.2f;
  Seen seen = Push(moved);
  ASSERT_EQ(seen.left.size(), 1u);
  EXPECT_NEAR(seen.left[0].position[0], 0.1578005, 1e-6);

  g_now.fetch_add(501);  // silent past the default limit: lost
  static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3();
  TrackingFrame back = Frame();
  back.left.position[0] = 0.4f;
  seen = Push(back);
  qiro::SetTrackingClock(previous);
  ASSERT_EQ(seen.left.size(), 1u);
  EXPECT_EQ(seen.left[0].trackingResult, 200);
  EXPECT_NEAR(seen.left[0].position[0], 0.4, 1e-6);
}

// The loss limit changes at the next check: 501 ms of silence is a loss
// under the default, none under 2000 ms.
TEST_F(LiveSettingsTest, LossLimitAppliesAtTheNextCheck) {
  const qiro::TrackingClock previous = qiro::SetTrackingClock(&TestClock);
  g_now.fetch_add(100000);
  Start(nullptr);
  Push(Frame());
  Save(R"({"tracking_loss_ms": 2000})");
  Apply();
  g_now.fetch_add(501);
  host.Clear();
  static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3();
  EXPECT_TRUE(Take().left.empty()) << "not lost under 2000 ms";
  g_now.fetch_add(1500);
  static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3();
  const Seen seen = Take();
  qiro::SetTrackingClock(previous);
  ASSERT_EQ(seen.left.size(), 1u);
  EXPECT_EQ(seen.left[0].trackingResult, 201);
}

// A good save, a broken one, a good one: the broken save keeps what it
// breaks and applies what it gets right, with one line per problem; a
// deleted file returns every member to its default.
TEST_F(LiveSettingsTest, BrokenSaveBetweenTwoGoodOnes) {
  Start(R"({"swap_hands": true, "left": {"position_offset": [0, 0, 0.1]}})");
  Save(R"({"swap_hands": "yes", "left": {"position_offset": [0, 0, 0.2]}})");
  Apply();
  qiro::Settings settings = provider.SettingsInForce();
  EXPECT_TRUE(settings.swapHands);
  EXPECT_EQ(settings.left.position[2], 0.2f);
  Save(R"({"swap_hands": true,)");  // cut short
  Apply();
  settings = provider.SettingsInForce();
  EXPECT_TRUE(settings.swapHands);
  EXPECT_EQ(settings.left.position[2], 0.2f);
  Save(R"({"haptics": false})");
  Apply();
  settings = provider.SettingsInForce();
  EXPECT_FALSE(settings.swapHands);
  EXPECT_EQ(settings.left.position[2], 0.0f);
  EXPECT_FALSE(settings.haptics);
  std::filesystem::remove(FilePath());
  Apply();
  settings = provider.SettingsInForce();
  EXPECT_TRUE(settings.haptics);

  EXPECT_EQ(ChangedLines(),
            (std::vector<std::string>{"left.position_offset [0, 0, 0.2]",
                                      "left.position_offset [0, 0, 0], swap_hands false, haptics false",
                                      "haptics true"}));
  std::vector<std::string> problems;
  for (const std::string& line : host.Lines("Log")) {
    const size_t file = line.find("settings.json: ");
    if (line.rfind("Log QIRO settings: ", 0) == 0 && file != std::string::npos) {
      problems.push_back(line.substr(file + 15));
    }
  }
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0],
            "swap_hands: is the text \"yes\", not true or false; the value in force is kept");
  EXPECT_EQ(problems[1].rfind("is not valid JSON: ", 0), 0u) << problems[1];
  EXPECT_NE(problems[1].find("; every setting keeps the value in force"), std::string::npos)
      << problems[1];
}

}  // namespace
