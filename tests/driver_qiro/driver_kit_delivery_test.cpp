// The real driver library with kit libraries shaped like a vendor's
// (tests/support/runtime_fixtures/kit_delivery.c) beside it, as a user has
// it: a kit whose tracking service stops and comes back, and a kit that
// delivers from three threads at once. Windows build, under wine.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "numbered_frame.h"
#include "driver_library.h"
#include "reader_threads.h"
#include "recording_host.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;

// Waits for a count or an event; the limit only turns a hang into a failure.
bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

using test_support::WholeFrameOf;

// A driver folder of its own with the fixture kit's qiroRuntime.dll, the
// driver loaded from it through the recording host, both controllers
// activated (ids 1 and 2).
class KitDeliveryTest : public ::testing::Test {
 protected:
  void Start(const char* kind) {
    const fs::path built = fs::u8path(test_support::BuiltDriverFolder());
    const fs::path fixture = built.parent_path().parent_path() / "fixtures" / "runtime" / kind;
    folder_ = fs::temp_directory_path() /
              ("qiro-kit-" + std::string(kind) + "-" + std::to_string(GetCurrentProcessId()));
    std::error_code error;
    fs::remove_all(folder_, error);
    fs::create_directories(folder_, error);
    fs::copy(built, folder_ / "qiro", fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    const fs::path bin = folder_ / "qiro" / "bin" / "win64";
    fs::copy_file(fixture / "qiroRuntime.dll", bin / "qiroRuntime.dll",
                  fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << (fixture / "qiroRuntime.dll").u8string() << ": " << error.message();

    ASSERT_TRUE(library_.Load(vr_host::DriverLibraryPath((folder_ / "qiro").u8string(), "qiro")))
        << library_.Error();
    provider_ = static_cast<vr::IServerTrackedDeviceProvider*>(
        library_.Create(vr::kServerTrackedDeviceProviderVersion, nullptr));
    ASSERT_NE(provider_, nullptr);
    ASSERT_EQ(provider_->Init(host_.Context()), 0);
    devices_ = host_.AnnouncedDevices();
    ASSERT_EQ(devices_.size(), 2u);
    devices_[0]->OnActivate(1);
    devices_[1]->OnActivate(2);
  }

  void TearDown() override {
    if (provider_ != nullptr) {
      provider_->Cleanup();
    }
    library_.Unload();
    std::error_code error;
    fs::remove_all(folder_, error);
    for (const char* name : {"QIRO_FIXTURE_FRAMES", "QIRO_FIXTURE_START", "QIRO_FIXTURE_STOP_AFTER",
                             "QIRO_FIXTURE_STOP_MS", "QIRO_FIXTURE_OPEN_ANSWER",
                             "QIRO_FIXTURE_ABSURD", "QIRO_FIXTURE_ABSURD_HAND"}) {
      SetEnvironmentVariableA(name, nullptr);
    }
  }

  // Sends one haptic pulse through the left controller, as the host does.
  void Pulse() {
    vr::IVRControllerComponent* component = vr_host::ControllerComponentOf(devices_[0]);
    ASSERT_NE(component, nullptr);
    component->PulseHaptics(0, 1000);
  }

  // The lines for one controller, poses described.
  std::vector<std::string> LinesOf(uint32_t id, test_support::PoseRotation rotation =
                                                    test_support::PoseRotation::kLeftOut) const {
    std::vector<std::string> lines;
    for (const vr_host::HostCall& call : host_.Calls()) {
      if (call.objectId != id || call.kind == "GetInterface" || call.kind == "WriteProperty" ||
          call.kind == "ContainerOf") {
        continue;
      }
      lines.push_back(call.kind == "PoseChanged" ? PoseLine(call.objectId, call.pose, rotation)
                                                 : call.line);
    }
    return lines;
  }

  vr_host::RecordingHost host_;
  vr_host::DriverLibrary library_;
  fs::path folder_;
  vr::IServerTrackedDeviceProvider* provider_ = nullptr;
  std::vector<vr::ITrackedDeviceServerDriver*> devices_;
};

TEST_F(KitDeliveryTest, ThreeDeliveringThreadsGiveWholePosesEachFrameOnce) {
  constexpr uint32_t kPerThread = 1500;
  constexpr uint32_t kTotal = 3 * kPerThread;
  SetEnvironmentVariableA("QIRO_FIXTURE_FRAMES", std::to_string(kPerThread).c_str());
  SetEnvironmentVariableA("QIRO_FIXTURE_START", "pulse");
  ASSERT_NO_FATAL_FAILURE(Start("threads"));
  host_.Clear();
  Pulse();  // the kit starts delivering once both controllers are active
  // The link's close waits for the kit's threads to deliver all their frames.
  provider_->Cleanup();
  provider_ = nullptr;

  for (uint32_t id : {1u, 2u}) {
    std::vector<int> seen(kTotal + 1, 0);
    uint32_t torn = 0, repeated = 0, missing = 0;
    for (const vr_host::HostCall& call : host_.Calls()) {
      if (call.kind != "PoseChanged" || call.objectId != id) {
        continue;
      }
      const uint32_t k = WholeFrameOf(call.pose);
      if (k == 0 || k > kTotal) {
        ++torn;
      } else if (seen[k]++ != 0) {
        ++repeated;
      }
    }
    for (uint32_t k = 1; k <= kTotal; ++k) {
      missing += seen[k] == 0 ? 1 : 0;
    }
    EXPECT_EQ(host_.PoseCount(id), kTotal) << "controller " << id;
    EXPECT_EQ(torn, 0u) << "controller " << id << ": poses mixed from two frames";
    EXPECT_EQ(repeated, 0u) << "controller " << id << ": frames handed over twice";
    EXPECT_EQ(missing, 0u) << "controller " << id << ": frames lost";
  }
}

TEST_F(KitDeliveryTest, AStoppedKitIsReportedOutOfRangeAndComesBackWithItsFirstFrame) {
  SetEnvironmentVariableA("QIRO_FIXTURE_STOP_AFTER", "300");
  SetEnvironmentVariableA("QIRO_FIXTURE_STOP_MS", "0");  // until a haptic pulse
  ASSERT_NO_FATAL_FAILURE(Start("stops"));
  ASSERT_TRUE(WaitUntil([&] { return host_.PoseCount(1) >= 1 && host_.PoseCount(2) >= 1; }));
  // The host's frames go on while the kit is silent; the loss comes once
  // the limit has passed, whenever that is on this machine.
  const auto lostPoses = [&] {
    int lost = 0;
    for (const vr_host::HostCall& call : host_.Calls()) {
      lost += call.kind == "PoseChanged" && call.pose.trackingResult == 201 ? 1 : 0;
    }
    return lost;
  };
  ASSERT_TRUE(WaitUntil([&] {
    provider_->Reserved3();
    return lostPoses() == 2;
  }));
  for (int frame = 0; frame < 20; ++frame) {
    provider_->Reserved3();
  }
  EXPECT_EQ(lostPoses(), 2) << "the loss is reported once";

  host_.Clear();
  Pulse();  // the tracking service comes back
  ASSERT_TRUE(WaitUntil([&] { return host_.PoseCount(1) >= 1 && host_.PoseCount(2) >= 1; }));
  provider_->Cleanup();
  provider_ = nullptr;

  // Frame 300 was the last before the stop: both hands were lost there, the
  // left let go of its trigger and pad; frame 301 brought them back.
  const std::vector<std::string> back = LinesOf(1);
  std::string seen;
  for (const std::string& line : back) {
    seen += "\n  " + line;
  }
  ASSERT_GE(back.size(), 5u) << "the left controller's calls after the return:" << seen;
  EXPECT_EQ(
      std::vector<std::string>(back.begin(), back.begin() + 5),
      (std::vector<std::string>{
          "ButtonTouched 1 33", "ButtonPressed 1 33", "AxisChanged 1 0 301 -301",
          "AxisChanged 1 1 1 0",
          "Pose 1 200 valid 1 connected 1 at 9.40625 8.40625 -7.40625 vel 301 602 903 ang 301 -301 "
          "150.5"}));
}

// The loss itself, as the host saw it before the return: recorded by a run of
// its own so that the lines before the stop are known.
TEST_F(KitDeliveryTest, TheLossReleasesWhatIsHeldOnce) {
  SetEnvironmentVariableA("QIRO_FIXTURE_STOP_AFTER", "300");
  SetEnvironmentVariableA("QIRO_FIXTURE_STOP_MS", "0");
  ASSERT_NO_FATAL_FAILURE(Start("stops"));
  ASSERT_TRUE(WaitUntil([&] {
    provider_->Reserved3();
    for (const vr_host::HostCall& call : host_.Calls()) {
      if (call.kind == "PoseChanged" && call.objectId == 2 && call.pose.trackingResult == 201) {
        return true;
      }
    }
    return false;
  }));
  for (int frame = 0; frame < 20; ++frame) {
    provider_->Reserved3();
  }
  for (uint32_t id : {1u, 2u}) {
    const std::vector<std::string> lines = LinesOf(id);
    const std::string n = std::to_string(id);
    const std::vector<std::string> expected = {
        "Pose " + n +
            " 200 valid 1 connected 1 at 9.375 8.375 -7.375 vel 300 600 900 ang 300 -300 150",
        "ButtonReleased " + n + " 33",
        "ButtonUntouched " + n + " 33",
        "AxisChanged " + n + " 0 0 0",
        "AxisChanged " + n + " 1 0 0",
        "Pose " + n + " 201 valid 0 connected 1 at 9.375 8.375 -7.375 vel 0 0 0 ang 0 0 0",
    };
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - static_cast<long>(expected.size()), lines.end()),
        expected)
        << "controller " << id;
  }
  Pulse();
}

// Open's answer changes nothing the driver does; one other than 0 is named
// in the host's log, once.
struct OpenCase {
  const char* answer;
  std::vector<std::string> logLines;
};

class OpenAnswerTest : public KitDeliveryTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenAnswerTest, LoggedWhenNotZeroAndFramesFlowAllTheSame) {
  SetEnvironmentVariableA("QIRO_FIXTURE_OPEN_ANSWER", GetParam().answer);
  ASSERT_NO_FATAL_FAILURE(Start("stops"));
  std::vector<std::string> lines = host_.Lines("Log");
  ASSERT_GE(lines.size(), 1u);
  lines.erase(lines.begin());  // the Init banner
  EXPECT_EQ(lines, GetParam().logLines);
  EXPECT_TRUE(WaitUntil([&] { return host_.PoseCount(1) >= 3 && host_.PoseCount(2) >= 3; }));
}

// A kit sending absurd numbers in one hand (absurd_kit.c): the first five
// frames are good, then the spoilt hand's values are refused (its last good
// pose stays, and it goes out of range as a hand without frames does) or
// handed over mended. The other hand is untouched: whatever a busy machine
// did to the kit's thread, its last pose is a tracked one.
struct AbsurdCase {
  const char* kind;
  int hand;       // the spoilt one: 1 left, 2 right
  bool refused;   // its frames are not handed over
  bool bothLost;  // the kind spoils both hands
  // How each spoilt frame's pose begins when it is handed over.
  const char* mendedPrefix;
};

const AbsurdCase kAbsurdCases[] = {
    {"nan-position", 1, true, false, ""},
    {"inf-position", 1, true, false, ""},
    {"far-position", 1, true, false, ""},
    {"zero-rotation", 1, true, false, ""},
    {"nan-rotation", 1, true, false, ""},
    {"long-rotation", 1, true, false, ""},
    {"inf-velocity", 1, false, false,
     "Pose 1 200 valid 1 connected 1 at -0.2 1 -0.3 rot -1 0 0 -0 vel 0 0 0 ang 0 0."},
    {"bad-angular-velocity", 1, false, false,
     "Pose 1 200 valid 1 connected 1 at -0.2 1 -0.3 rot -1 0 0 -0 vel 0.5 0 0 ang 0 0 0"},
    {"nan-head", 1, true, true, ""},
    {"off-unit-rotation", 1, false, false,
     "Pose 1 200 valid 1 connected 1 at -0.2 1 -0.3 rot -0.8 0 0.6 -0 vel 0.5 0 0 ang 0 0."},
    {"nan-position", 2, true, false, ""},
};

class AbsurdKitTest : public KitDeliveryTest, public ::testing::WithParamInterface<AbsurdCase> {
 protected:
  int Poses(uint32_t id, int32_t result) const {
    int n = 0;
    for (const vr_host::HostCall& call : host_.Calls()) {
      n += call.kind == "PoseChanged" && call.objectId == id && call.pose.trackingResult == result;
    }
    return n;
  }
};

// The five good frames as controller `id` gets them.
std::vector<std::string> GoodPoses(uint32_t id) {
  std::vector<std::string> lines;
  const std::string at = id == 1 ? "-0.2 1 -0.3" : "0.2 1 -0.3";
  const char* const turns[] = {"0.01", "0.02", "0.03", "0.04", "0.05"};
  for (const char* turn : turns) {
    lines.push_back("Pose " + std::to_string(id) + " 200 valid 1 connected 1 at " + at +
                    " rot -1 0 0 -0 vel 0.5 0 0 ang 0 " + (id == 1 ? "" : "-") + turn + " 0");
  }
  return lines;
}

TEST_P(AbsurdKitTest, WhatTheHostGetsPerHand) {
  const AbsurdCase& c = GetParam();
  SetEnvironmentVariableA("QIRO_FIXTURE_ABSURD", c.kind);
  SetEnvironmentVariableA("QIRO_FIXTURE_ABSURD_HAND", c.hand == 2 ? "2" : "1");
  ASSERT_NO_FATAL_FAILURE(Start("absurd"));
  host_.Clear();
  Pulse();  // the kit starts delivering
  const uint32_t spoilt = static_cast<uint32_t>(c.hand);
  const uint32_t other = 3 - spoilt;
  if (c.refused) {
    // The host's frames go on; the loss comes once the limit has passed.
    ASSERT_TRUE(WaitUntil([&] {
      provider_->Reserved3();
      return Poses(spoilt, 201) >= 1 && (!c.bothLost || Poses(other, 201) >= 1);
    }));
    if (!c.bothLost) {
      const int before = Poses(other, 200);
      ASSERT_TRUE(WaitUntil([&] { return Poses(other, 200) >= before + 3; }));
    }
  } else {
    ASSERT_TRUE(WaitUntil([&] { return Poses(spoilt, 200) >= 15; }));
    for (int frame = 0; frame < 20; ++frame) {
      provider_->Reserved3();
    }
  }
  provider_->Cleanup();
  provider_ = nullptr;

  const std::vector<std::string> lines = LinesOf(spoilt, test_support::PoseRotation::kShown);
  const std::vector<std::string> good = GoodPoses(spoilt);
  ASSERT_GE(lines.size(), good.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), good);
  if (c.refused) {
    // Nothing after the good frames but the loss, at the last good place.
    const std::string at = spoilt == 1 ? "-0.2 1 -0.3" : "0.2 1 -0.3";
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 5, lines.end()),
        std::vector<std::string>{"Pose " + std::to_string(spoilt) + " 201 valid 0 connected 1 at " +
                                 at + " rot -1 0 0 -0 vel 0 0 0 ang 0 0 0"});
  } else {
    for (size_t i = 5; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(c.mendedPrefix, 0), 0u) << lines[i];
    }
  }
  if (!c.bothLost) {
    const std::vector<std::string> others = LinesOf(other, test_support::PoseRotation::kShown);
    ASSERT_FALSE(others.empty());
    EXPECT_EQ(others.back().rfind("Pose " + std::to_string(other) + " 200 valid 1", 0), 0u)
        << others.back();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AbsurdKitTest, ::testing::ValuesIn(kAbsurdCases),
                         [](const ::testing::TestParamInfo<AbsurdCase>& info) {
                           std::string name = std::string(info.param.kind) + "_hand" +
                                              std::to_string(info.param.hand);
                           for (char& ch : name) {
                             ch = ch == '-' ? '_' : ch;
                           }
                           return name;
                         });

INSTANTIATE_TEST_SUITE_P(
    Answers, OpenAnswerTest,
    ::testing::Values(OpenCase{"0", {}},
                      OpenCase{"-1", {"Log qiroRuntime: open_Qiro_ZeroMQ answered -1"}},
                      OpenCase{"2147483647",
                               {"Log qiroRuntime: open_Qiro_ZeroMQ answered 2147483647"}}));

}  // namespace
