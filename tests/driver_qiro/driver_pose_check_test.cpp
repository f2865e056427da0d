// No pose that is not one reaches the host: the check itself on literal
// values, then absurd frames through the driver as the host sees them, each
// kind in its own case: what each hand hands over, and when a hand that
// sends nothing usable goes out of range (the other hand untouched). The
// clock is the test's.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bridge.h"
#include "driver_entry.h"
#include "driver_test_support.h"
#include "provider.h"
#include "qiro_pose_check.h"
#include "qiro_standin.h"
#include "test_helpers.h"

namespace {

using qiro::PoseVerdict;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- The check on literal values ---------------------------------------------

struct CheckCase {
  const char* name;
  float position[3];
  float rotation[4];
  PoseVerdict verdict;
  float rotationAfter[4];  // when accepted
};

const CheckCase kCheckCases[] = {
    {"a unit rotation at the origin",
     {0, 0, 0},
     {0, 0, 0, 1},
     PoseVerdict::kAccepted,
     {0, 0, 0, 1}},
    {"at the bound on every axis",
     {1000.0f, -1000.0f, 1000.0f},
     {0.5f, -0.5f, 0.5f, 0.5f},
     PoseVerdict::kAccepted,
     {0.5f, -0.5f, 0.5f, 0.5f}},
    {"just beyond the bound",
     {0, 1000.0625f, 0},
     {0, 0, 0, 1},
     PoseVerdict::kPositionOutOfBounds,
     {}},
    {"1e38", {0, 0, 1e38f}, {0, 0, 0, 1}, PoseVerdict::kPositionOutOfBounds, {}},
    {"the largest float", {-FLT_MAX, 0, 0}, {0, 0, 0, 1}, PoseVerdict::kPositionOutOfBounds, {}},
    {"NaN x", {kNaN, 0, 0}, {0, 0, 0, 1}, PoseVerdict::kPositionNotFinite, {}},
    {"infinite y", {0, kInf, 0}, {0, 0, 0, 1}, PoseVerdict::kPositionNotFinite, {}},
    {"minus infinite z beside 1e38",
     {1e38f, 0, -kInf},
     {0, 0, 0, 1},
     PoseVerdict::kPositionNotFinite,
     {}},
    {"zero rotation", {0, 0, 0}, {0, 0, 0, 0}, PoseVerdict::kNotARotation, {}},
    {"NaN in the rotation", {0, 0, 0}, {0, kNaN, 0, 1}, PoseVerdict::kNotARotation, {}},
    {"infinite rotation", {0, 0, 0}, {kInf, 0, 0, 0}, PoseVerdict::kNotARotation, {}},
    {"length 2", {0, 0, 0}, {0, 0, 0, 2}, PoseVerdict::kNotARotation, {}},
    {"length 0.5", {0, 0, 0}, {0, 0.3f, 0, 0.4f}, PoseVerdict::kNotARotation, {}},
    {"length 1.2", {0, 0, 0}, {0, 0.72f, 0, 0.96f}, PoseVerdict::kNotARotation, {}},
    {"length 1.05, normalised",
     {0, 0, 0},
     {0, 0.63f, 0, 0.84f},
     PoseVerdict::kAccepted,
     {0, 0.6f, 0, 0.8f}},
    {"length 0.95, normalised",
     {0, 0, 0},
     {0.57f, 0, 0, -0.76f},
     PoseVerdict::kAccepted,
     {0.6f, 0, 0, -0.8f}},
    {"within the slack, kept as it is",
     {0, 0, 0},
     {0, 0, 0, 1.00004f},
     PoseVerdict::kAccepted,
     {0, 0, 0, 1.00004f}},
};

TEST(PoseCheck, VerdictsAndNormalisedRotations) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    float rotation[4] = {c.rotation[0], c.rotation[1], c.rotation[2], c.rotation[3]};
    EXPECT_EQ(qiro::CheckPose(c.position, rotation), c.verdict);
    if (c.verdict == PoseVerdict::kAccepted) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rotation[i], c.rotationAfter[i]) << i;
      }
    }
  }
}

TEST(PoseCheck, NonFiniteVelocitiesBecomeZero) {
  struct VelocityCase {
    float in[3];
    bool zeroed;
  };
  const VelocityCase cases[] = {
      {{1.0f, -2.0f, 3.0f}, false}, {{FLT_MAX, -FLT_MAX, 0.0f}, false}, {{kInf, 1.0f, 1.0f}, true},
      {{1.0f, kNaN, 1.0f}, true},   {{1.0f, 1.0f, -kInf}, true},
  };
  for (const VelocityCase& c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(qiro::ZeroIfNotFinite(v), c.zeroed) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v[i], c.zeroed ? 0.0f : c.in[i]);
    }
  }
}

// --- Absurd frames through the driver ------------------------------------------

constexpr uint32_t kLeftId = 3;
constexpr uint32_t kRightId = 4;

std::atomic<int64_t> g_now{1000000};
int64_t TestClock() { return g_now.load(); }

// Both hands standing, unturned, nothing held; angular velocity (0, n, 0),
// so that each frame is handed over.
TrackingFrame Good(float n) {
  TrackingFrame frame = drivertest::RestFrame();
  frame.left.position[0] = 0.25f;
  frame.left.position[1] = 1.5f;
  frame.left.position[2] = -0.5f;
  frame.leftVelocity[0] = 0.5f;
  frame.leftAngularVelocity[1] = n;
  frame.right.position[0] = -0.25f;
  frame.right.position[1] = 1.25f;
  frame.right.position[2] = -0.75f;
  frame.rightAngularVelocity[1] = n;
  frame.headPosition[1] = 1.6f;
  return frame;
}

struct AbsurdCase {
  const char* name;
  void (*spoil)(TrackingFrame& frame);
  // What the host gets from frames 2 and 3 (both spoilt) and from its check
  // 600 ms after frame 1.
  std::vector<std::string> expected;
};

std::string Pose(uint32_t id, const char* rest) {
  return "Pose " + std::to_string(id) + " " + rest;
}
const std::string kLeftLost =
    Pose(3, "201 valid 0 connected 1 at 0.25 1.5 0.5 rot -1 0 0 -0 vel 0 0 0 ang 0 0 0");
const std::string kRightLost =
    Pose(4, "201 valid 0 connected 1 at -0.25 1.25 0.75 rot -1 0 0 -0 vel 0 0 0 ang 0 0 0");
std::string Right(int n) {
  return Pose(4, ("200 valid 1 connected 1 at -0.25 1.25 0.75 rot -1 0 0 -0 vel 0 0 0 ang 0 " +
                  std::to_string(n) + " 0")
                     .c_str());
}
std::string Left(int n) {
  return Pose(3, ("200 valid 1 connected 1 at 0.25 1.5 0.5 rot -1 0 0 -0 vel 0.5 0 0 ang 0 " +
                  std::to_string(n) + " 0")
                     .c_str());
}
// The left hand refused in frames 2 and 3, the right hand handed over; the
// left hand, without a usable frame for 600 ms, goes out of range alone.
const std::vector<std::string> kLeftRefused = {Right(2), Right(3), kLeftLost};

const AbsurdCase kAbsurdCases[] = {
    {"NaN position", [](TrackingFrame& f) { f.left.position[0] = kNaN; }, kLeftRefused},
    {"infinite position", [](TrackingFrame& f) { f.left.position[1] = kInf; }, kLeftRefused},
    {"position at 1e38", [](TrackingFrame& f) { f.left.position[2] = 1e38f; }, kLeftRefused},
    {"zero-length rotation", [](TrackingFrame& f) { f.left.rotation[3] = 0.0f; }, kLeftRefused},
    {"NaN rotation", [](TrackingFrame& f) { f.left.rotation[1] = kNaN; }, kLeftRefused},
    {"rotation of length 2", [](TrackingFrame& f) { f.left.rotation[3] = 2.0f; }, kLeftRefused},
    {"infinite velocity, handed over as zero",
     [](TrackingFrame& f) { f.leftVelocity[2] = -kInf; },
     {Pose(3, "200 valid 1 connected 1 at 0.25 1.5 0.5 rot -1 0 0 -0 vel 0 0 0 ang 0 2 0"),
      Right(2),
      Pose(3, "200 valid 1 connected 1 at 0.25 1.5 0.5 rot -1 0 0 -0 vel 0 0 0 ang 0 3 0"),
      Right(3)}},
    // A NaN still counts as a change, so both frames are handed over.
    {"infinite and NaN angular velocity, handed over as zero",
     [](TrackingFrame& f) {
       f.leftAngularVelocity[0] = kInf;
       f.leftAngularVelocity[1] = kNaN;
     },
     {Pose(3, "200 valid 1 connected 1 at 0.25 1.5 0.5 rot -1 0 0 -0 vel 0.5 0 0 ang 0 0 0"),
      Right(2),
      Pose(3, "200 valid 1 connected 1 at 0.25 1.5 0.5 rot -1 0 0 -0 vel 0.5 0 0 ang 0 0 0"),
      Right(3)}},
    // The head is the centre of a turn; a turn without one hands nothing over.
    {"NaN head while turning: both hands refused, both lost",
     [](TrackingFrame& f) {
       f.headPosition[0] = kNaN;
       f.turnAround = 1;
     },
     {kLeftLost, kRightLost}},
    {"NaN head, not turning: not used",
     [](TrackingFrame& f) { f.headPosition[0] = kNaN; },
     {Left(2), Right(2), Left(3), Right(3)}},
    {"rotation slightly off unit length, normalised",
     [](TrackingFrame& f) {
       f.left.rotation[1] = 0.612f;  // (0, 0.6, 0, 0.8) * 1.02
       f.left.rotation[3] = 0.816f;
     },
     {Pose(3, "200 valid 1 connected 1 at 0.25 1.5 0.5 rot -0.8 0 0.6 -0 vel 0.5 0 0 ang 0 2 0"),
      Right(2),
      Pose(3, "200 valid 1 connected 1 at 0.25 1.5 0.5 rot -0.8 0 0.6 -0 vel 0.5 0 0 ang 0 3 0"),
      Right(3)}},
    {"the right hand's NaN position: the right hand alone lost",
     [](TrackingFrame& f) { f.right.position[0] = kNaN; },
     {Left(2), Left(3), kRightLost}},
};

class AbsurdFrameTest : public drivertest::DriverTest,
                        public ::testing::WithParamInterface<AbsurdCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    previousClock_ = qiro::SetTrackingClock(&TestClock);
  }
  void TearDown() override {
    provider.Cleanup();
    qiro::SetTrackingClock(previousClock_);
  }

  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  qiro::TrackingClock previousClock_ = nullptr;
};

TEST_P(AbsurdFrameTest, AsTheHostSeesIt) {
  const AbsurdCase& c = GetParam();
  g_now.store(g_now.load() + 1000000);  // far past the frames of earlier cases
  ASSERT_EQ(provider.Init(host.Context()), 0);
  // The listener keeps the angular velocities it last handed over for the
  // life of the process; a frame before activation sets them apart from
  // frame 1's.
  const TrackingFrame priming = Good(99.0f);
  ASSERT_EQ(qiro_standin_push_frame(&priming), 0);
  provider.LeftController()->OnActivate(kLeftId);
  provider.RightController()->OnActivate(kRightId);
  // Frame 1, good: both hands are tracked from here.
  const TrackingFrame first = Good(1);
  ASSERT_EQ(qiro_standin_push_frame(&first), 0);
  host.Clear();

  for (int n = 2; n <= 3; ++n) {
    g_now.fetch_add(300);
    TrackingFrame frame = Good(static_cast<float>(n));
    c.spoil(frame);
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  }
  static_cast<vr::IServerTrackedDeviceProvider&>(provider).Reserved3();  // 600 ms after frame 1

  std::vector<std::string> lines;
  for (const vr_host::HostCall& call : host.Calls()) {
    if (call.kind == "PoseChanged") {
      lines.push_back(
          test_support::PoseLine(call.objectId, call.pose, test_support::PoseRotation::kShown));
    } else if (call.kind != "GetInterface") {
      lines.push_back(call.line);
    }
  }
  EXPECT_EQ(lines, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AbsurdFrameTest, ::testing::ValuesIn(kAbsurdCases),
                         [](const ::testing::TestParamInfo<AbsurdCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                           }
                           return name;
                         });

}  // namespace
