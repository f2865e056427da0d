// The factory export, the host interface cache and the host log.
#include <string>

#include "driver_entry.h"
#include "driver_test_support.h"
#include "host_context.h"
#include "provider.h"
#include "watchdog.h"

namespace {

using drivertest::DriverTest;

// Which object DriverFactory should give for a name; kNothing means it gives a null pointer and
// writes the failure code.
enum class Answer { kTrackedDeviceProvider, kWatchdogProvider, kNothing };

struct FactoryCase {
  const char* name;
  Answer answer;
};

class FactoryTest : public ::testing::TestWithParam<FactoryCase> {};

// Each name is asked for twice: first with the code set to 7, so that any write shows, then with a
// null code pointer, which must give back the same object.
TEST_P(FactoryTest, AnswersExactVersionTextsOnly) {
  const FactoryCase& c = GetParam();
  void* expected = nullptr;
  if (c.answer == Answer::kTrackedDeviceProvider) {
    // The expected pointer is taken through the interface base, because with several bases that
    // subobject's address can differ from the object's own.
    expected = static_cast<vr::IServerTrackedDeviceProvider*>(&qiro::ServerDriver());
  } else if (c.answer == Answer::kWatchdogProvider) {
    expected = static_cast<vr::IVRWatchdogProvider*>(&qiro::WatchdogProvider());
  }
  int32_t code = 7;
  void* first = qiro::DriverFactory(c.name, &code);
  EXPECT_EQ(first, expected);
  // 105 is written only when no name matches; a match leaves the 7 as it was.
  EXPECT_EQ(code, c.answer == Answer::kNothing ? 105 : 7) << "written only on failure";
  EXPECT_EQ(qiro::DriverFactory(c.name, nullptr), expected) << "same object every time";
}

// Only exact texts match: a change of case, another suffix number, a trailing space, no suffix,
// another interface, an empty name or a null name all give kNothing.
INSTANTIATE_TEST_SUITE_P(
    Names, FactoryTest,
    ::testing::Values(FactoryCase{"IServerTrackedDeviceProvider_004",
                                  Answer::kTrackedDeviceProvider},
                      FactoryCase{"IVRWatchdogProvider_001", Answer::kWatchdogProvider},
                      FactoryCase{"iservertrackeddeviceprovider_004", Answer::kNothing},
                      FactoryCase{"IServerTrackedDeviceProvider_005", Answer::kNothing},
                      FactoryCase{"IServerTrackedDeviceProvider_004 ", Answer::kNothing},
                      FactoryCase{"IServerTrackedDeviceProvider", Answer::kNothing},
                      FactoryCase{"IVRWatchdogProvider_002", Answer::kNothing},
                      FactoryCase{"ITrackedDeviceServerDriver_005", Answer::kNothing},
                      FactoryCase{"", Answer::kNothing}, FactoryCase{nullptr, Answer::kNothing}));

TEST_F(DriverTest, InterfaceCacheAsksOncePerContextAndAgainAfterNull) {
  // The host records each GetInterface. The expected four lines come from this: ServerHost is
  // asked for once across two calls, a withheld Properties is asked for again on each call because
  // a null answer is not kept, and once given it is asked for once, so 1 + 2 + 1 = 4.
  qiro::HostInterfaces::TakeContext(host.Context());
  EXPECT_NE(qiro::HostInterfaces::ServerHost(), nullptr);
  EXPECT_NE(qiro::HostInterfaces::ServerHost(), nullptr);
  host.Withhold(vr::kPropertiesVersion);
  EXPECT_EQ(qiro::HostInterfaces::Properties(), nullptr);
  EXPECT_EQ(qiro::HostInterfaces::Properties(), nullptr);
  host.Withhold(vr::kPropertiesVersion, false);
  EXPECT_NE(qiro::HostInterfaces::Properties(), nullptr);
  EXPECT_NE(qiro::HostInterfaces::Properties(), nullptr);
  EXPECT_EQ(host.Lines(),
            (std::vector<std::string>{
                "GetInterface IVRServerDriverHost_004", "GetInterface IVRProperties_001",
                "GetInterface IVRProperties_001", "GetInterface IVRProperties_001"}));

  // Clearing the record first leaves only the lookup made after the new context.
  host.Clear();
  qiro::HostInterfaces::TakeContext(host.Context());  // empties the cache
  EXPECT_NE(qiro::HostInterfaces::ServerHost(), nullptr);
  EXPECT_EQ(host.Lines(), (std::vector<std::string>{"GetInterface IVRServerDriverHost_004"}));
}

TEST_F(DriverTest, LogTextIsCutAt1023Characters) {
  auto& provider = qiro::ServerDriver();
  // Init and Cleanup give the log its sink; Clear then drops their banner lines, so only this
  // test's two calls remain.
  ASSERT_EQ(provider.Init(host.Context()), 0);
  provider.Cleanup();
  host.Clear();

  const std::string longText(1500, 'x');
  // 1500 characters go in and 1023 come out as one call, so the text is cut rather than split, and
  // exactly two calls follow.
  qiro::DriverLog("%s", longText.c_str());
  qiro::DriverLog("%d-%s\n", 42, "plain");
  const std::vector<vr_host::HostCall> calls = host.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, std::string(1023, 'x'));
  // The recorded line holds no newline, though the format ends with one.
  EXPECT_EQ(calls[1].line, "Log 42-plain");
}

TEST_F(DriverTest, FirstLogInterfaceStaysForTheProcess) {
  auto& provider = qiro::ServerDriver();
  ASSERT_EQ(provider.Init(host.Context()), 0);
  provider.Cleanup();
  host.Clear();

  {
    vr_host::RecordingHost other;
    // A second Init with another host does not move the log: this line and the Cleanup banner go
    // to the first host, as the expected list below shows.
    ASSERT_EQ(provider.Init(other.Context()), 0);
    qiro::DriverLog("after the second Init\n");
    EXPECT_TRUE(other.Lines("Log").empty());
    provider.Cleanup();
    EXPECT_TRUE(other.Lines("Log").empty());
  }
  // This runs so that later lookups do not reach the destroyed host.
  qiro::HostInterfaces::TakeContext(host.Context());  // `other` is gone

  EXPECT_EQ(host.Lines("Log"), (std::vector<std::string>{
                                   "Log >>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider Init"
                                   "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<",
                                   "Log after the second Init",
                                   "Log ===================Cleanup======================"}));
}

TEST_F(DriverTest, WatchdogInitDoesNotSetTheLogInterface) {
  // A watchdog Init with another host's log interface leaves the sink alone.
  vr_host::RecordingHost other;
  // For the watchdog's Init a key source that gives 0 for every key is set, and it is removed
  // right after Cleanup.
  qiro::SetKeyStateSource([](int) -> int16_t { return 0; });
  auto& watchdog = qiro::WatchdogProvider();
  ASSERT_EQ(watchdog.Init(other.Context()), 0);
  watchdog.Cleanup();
  qiro::SetKeyStateSource(nullptr);
  qiro::DriverLog("to the first sink\n");
  EXPECT_TRUE(other.Lines("Log").empty());
  // Points the cache back at the fixture's host before `other` is destroyed at the end of the
  // test.
  qiro::HostInterfaces::TakeContext(host.Context());
}

}  // namespace
