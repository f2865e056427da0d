// The driver as the host meets it: the library in the driver folder laid out
// by the build, loaded by name, and unloaded again; and the folder's input
// profile.
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "driver_library.h"
#include "qiro_standin.h"
#include "recording_host.h"
#include "runtime_observer.h"
#include "test_helpers.h"

namespace {

std::string Join(std::string path, const std::string& part) {
  const char separator = path.find('\\') != std::string::npos ? '\\' : '/';
  return path + separator + part;
}

using test_support::BuiltDriverFolder;
using test_support::Repeated;

// A host log that keeps each text exactly as the driver handed it over,
// line end included.
struct RawLog final : vr::IVRDriverLog {
  void Log(const char* message) override { texts.emplace_back(message); }
  std::vector<std::string> texts;
};

// The recording host's context with its log interface replaced by `log`.
struct ContextWithLog final : vr::IVRDriverContext {
  ContextWithLog(vr::IVRDriverContext* inner, vr::IVRDriverLog* log) : inner(inner), log(log) {}
  void* GetGenericInterface(const char* version, int32_t* error) override {
    if (std::strcmp(version, vr::kDriverLogVersion) == 0) {
      return log;
    }
    return inner->GetGenericInterface(version, error);
  }
  vr::IVRDriverContext* inner;
  vr::IVRDriverLog* log;
};

TEST(DriverLibraryTest, UnloadRunsTheCleanupStepsOnceMore) {
  vr_host::RecordingHost host;  // outlives the library
  // The library's log sink: the first log interface an Init is given. Both
  // outlive the library.
  RawLog firstLog, secondLog;
  ContextWithLog first(host.Context(), &firstLog), second(host.Context(), &secondLog);
  vr_host::DriverLibrary library;
  ASSERT_TRUE(library.Load(vr_host::DriverLibraryPath(BuiltDriverFolder(), "qiro")))
      << library.Error();
  ASSERT_TRUE(vr_host::ObserveRuntime(library, &host));
  using Configure = int32_t (*)(const char*);
  auto configure = reinterpret_cast<Configure>(library.RuntimeSymbol("qiro_standin_configure"));
  ASSERT_NE(configure, nullptr);
  ASSERT_EQ(configure("push"), 0);

  int32_t code = 0;
  auto* provider = static_cast<vr::IServerTrackedDeviceProvider*>(
      library.Create("IServerTrackedDeviceProvider_004", &code));
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(library.Create("IServerTrackedDeviceProvider_004", nullptr), provider);
  EXPECT_NE(library.Create("IVRWatchdogProvider_001", nullptr), nullptr);
  EXPECT_EQ(library.Create("IVRWatchdogProvider_002", &code), nullptr);
  EXPECT_EQ(code, 105);

  ASSERT_EQ(provider->Init(&first), 0);
  provider->Cleanup();
  ASSERT_EQ(provider->Init(&second), 0);
  provider->Cleanup();
  host.Clear();
  library.Unload();

  std::vector<std::string> expected = Repeated("Runtime notify_Qiro_GameOver", 10);
  expected.push_back("Runtime close_Qiro_ZeroMQ");
  EXPECT_EQ(host.Lines(), expected);

  const std::string initText =
      ">>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider Init<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n";
  const std::string cleanupText = "===================Cleanup======================\n";
  EXPECT_EQ(firstLog.texts,
            (std::vector<std::string>{initText, cleanupText, initText, cleanupText, cleanupText}))
      << "the first log stays the sink; the unload repeats the cleanup line";
  EXPECT_TRUE(secondLog.texts.empty());
}

// A host that withholds its log from the first Init: the library has no log
// sink, Init refuses with 105, and Cleanup and the unload, which log, log
// nothing and end normally. A process of its own, where the library is loaded
// for the first time.
TEST(DriverLibraryTest, WithoutALogSinkCleanupAndUnloadLogNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vr_host::RecordingHost host;
        host.Withhold(vr::kDriverLogVersion);
        vr_host::DriverLibrary library;
        if (!library.Load(vr_host::DriverLibraryPath(BuiltDriverFolder(), "qiro")) ||
            !vr_host::ObserveRuntime(library, &host)) {
          std::exit(3);
        }
        using Configure = int32_t (*)(const char*);
        auto configure =
            reinterpret_cast<Configure>(library.RuntimeSymbol("qiro_standin_configure"));
        auto* provider = static_cast<vr::IServerTrackedDeviceProvider*>(
            library.Create("IServerTrackedDeviceProvider_004", nullptr));
        if (configure == nullptr || configure("push") != 0 || provider == nullptr) {
          std::exit(4);
        }
        const int32_t code = provider->Init(host.Context());
        provider->Cleanup();
        library.Unload();
        std::exit(code == 105 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// The profile names the inputs the controller reports, with the host button
// and axis numbers it uses (supported buttons 0, 1, 2, 32, 33; axis 0 a pad,
// axis 1 a trigger), and its haptic output.
TEST(DriverLibraryTest, InputProfileMatchesTheReportedInputs) {
  std::ifstream file(
      Join(Join(Join(BuiltDriverFolder(), "resources"), "input"), "controller_profile.json"));
  ASSERT_TRUE(file.is_open());
  std::stringstream text;
  text << file.rdbuf();
  Json::Value profile;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(text.str(), profile)) << reader.getFormattedErrorMessages();
  const Json::Value& inputs = profile["input_source"];
  ASSERT_TRUE(inputs.isObject());

  const uint64_t supported = 0x300000007ull;
  std::set<int> buttons;
  std::set<std::string> axes;
  for (const std::string& name : inputs.getMemberNames()) {
    const Json::Value& input = inputs[name];
    ASSERT_TRUE(input["button"].isInt()) << name;
    const int button = input["button"].asInt();
    EXPECT_TRUE(button >= 0 && button < 64 && (supported >> button) & 1u) << name;
    EXPECT_TRUE(buttons.insert(button).second) << "one input per button: " << name;
    if (input.isMember("axis")) {
      ASSERT_TRUE(input["axis"].isInt() && input["axis_type"].isString()) << name;
      axes.insert(std::to_string(input["axis"].asInt()) + " " + input["axis_type"].asString());
    }
  }
  EXPECT_EQ(buttons, (std::set<int>{0, 1, 2, 32, 33}));
  EXPECT_EQ(axes, (std::set<std::string>{"0 pad", "1 trigger"}));
  EXPECT_TRUE(inputs["/input/trackpad"]["touch"].asBool());
  EXPECT_TRUE(inputs["/input/trigger"]["value"].asBool());
  EXPECT_TRUE(profile["output"]["/output/haptic"].isObject());
}

}  // namespace
