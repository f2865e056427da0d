// The watchdog provider, with a fake key source in place of the keyboard.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "driver_entry.h"
#include "driver_test_support.h"
#include "provider.h"
#include "host_context.h"
#include "wait_timer.h"
#include "watchdog.h"

namespace {

using drivertest::DriverTest;

// The fake keyboard: a press is reported once, as the platform's "pressed
// since the previous query" bit; every query is counted.
std::atomic<int> pendingPresses{0};
// Only this key reports as down; tests set it to another key to check that the watched key stays
// quiet.
std::atomic<int> pressedKey{qiro::kWatchedKey};
// Never reset: tests measure differences from a value they read, and WaitForQueries counts forward
// from the current value.
std::atomic<uint64_t> queries{0};
std::atomic<uint64_t> queriesForOtherKeys{0};

int16_t FakeKeyState(int virtualKey) {
  queries.fetch_add(1);
  if (virtualKey != qiro::kWatchedKey) {
    queriesForOtherKeys.fetch_add(1);
  }
  if (virtualKey == pressedKey.load()) {
    int pending = pendingPresses.load();
    // On failure compare_exchange_weak reloads pending, so the loop ends when pending is 0 or the
    // decrement succeeded. Afterwards pending holds the value from before this query's decrement.
    while (pending > 0 && !pendingPresses.compare_exchange_weak(pending, pending - 1)) {
    }
    // Bit 15 (down now) is set as well; the loop must look at bit 0 only.
    if (pending > 0) {
      return static_cast<int16_t>(0x8001);
    }
    // The key held down with no unreported press gives only bit 15.
    return static_cast<int16_t>(0x8000);
  }
  return 0;
}

// Waits until the loop has made `count` more queries (the limit only turns a
// hang into a failure).
bool WaitForQueries(uint64_t count) {
  // The target is relative, so only queries made after this call count.
  const uint64_t target = queries.load() + count;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (queries.load() < target) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    // The 1 ms sleep keeps this loop from competing with the polling thread for the CPU.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class WatchdogTest : public DriverTest {
 protected:
  // The fake keyboard's state lives in globals shared by every test, so each is put back here;
  // queries is left running.
  void SetUp() override {
    DriverTest::SetUp();
    pendingPresses.store(0);
    pressedKey.store(qiro::kWatchedKey);
    queriesForOtherKeys.store(0);
    qiro::SetKeyStateSource(&FakeKeyState);
  }
  void TearDown() override {
    // Cleanup ends the polling thread, as CleanupJoinsAndInitWatchesAgain checks, before the key
    // source is changed. The thread gate is removed in case a test left before undoing it.
    watchdog.Cleanup();
    qiro::SetKeyStateSource(nullptr);
    os::SetThreadGate(nullptr);
  }
  // Counts the host's recorded WakeUp lines.
  size_t WakeUps() const { return host.Lines("WakeUp").size(); }

  qiro::CClientDriver& watchdog = qiro::WatchdogProvider();
};

TEST_F(WatchdogTest, OnePressOneWakeUp) {
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  // Init fetches the three interfaces in this order and records nothing else.
  EXPECT_EQ(host.Lines(), (std::vector<std::string>{"GetInterface IVRWatchdogHost_001",
                                                    "GetInterface IVRSettings_002",
                                                    "GetInterface IVRDriverLog_001"}));
  ASSERT_TRUE(WaitForQueries(5));
  EXPECT_EQ(WakeUps(), 0u) << "no press, no wake-up";

  // A single pending press is consumed by the first watched-key query, so 20 queries later exactly
  // one wake-up and no pending press remain.
  pendingPresses.store(1);
  ASSERT_TRUE(WaitForQueries(20));
  EXPECT_EQ(WakeUps(), 1u);
  EXPECT_EQ(pendingPresses.load(), 0);

  pendingPresses.store(2);
  ASSERT_TRUE(WaitForQueries(20));
  // Two presses take two queries, each giving one wake-up: 1 + 2 = 3.
  EXPECT_EQ(WakeUps(), 3u);
  EXPECT_EQ(queriesForOtherKeys.load(), 0u) << "only the Y key is watched";
}

TEST_F(WatchdogTest, OtherKeysWakeNothing) {
  // The press is set before Init, so the thread's first query could already see it if the key
  // matched.
  pressedKey.store('X');
  pendingPresses.store(1);
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  ASSERT_TRUE(WaitForQueries(20));
  EXPECT_EQ(WakeUps(), 0u);
}

TEST_F(WatchdogTest, CleanupJoinsAndInitWatchesAgain) {
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  ASSERT_TRUE(WaitForQueries(3));
  watchdog.Cleanup();
  EXPECT_FALSE(watchdog.Watching());
  const uint64_t after = queries.load();
  // No thread queries now, so this press stays pending until the next Init.
  pendingPresses.store(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(queries.load(), after) << "the thread has ended when Cleanup returns";
  EXPECT_EQ(WakeUps(), 0u);

  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  ASSERT_TRUE(WaitForQueries(20));
  EXPECT_EQ(WakeUps(), 1u) << "the press made while idle is seen by the new thread";
  watchdog.Cleanup();
  // The second Cleanup finds no thread to join.
  watchdog.Cleanup();  // without a thread: only the flag
}

TEST_F(WatchdogTest, SecondInitKeepsOneThreadThatCleanupEnds) {
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  // A second Init on a watching provider still returns 0.
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  ASSERT_TRUE(WaitForQueries(3));
  watchdog.Cleanup();
  const uint64_t after = queries.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // If the first Init's thread had outlived Cleanup, queries would still rise during the 20 ms
  // sleep.
  EXPECT_EQ(queries.load(), after) << "no loop outlives Cleanup";
}

// The loop's pauses, recorded instead of waited for (wait_timer.h): how many,
// and the first that differs from the first one.
std::atomic<uint64_t> pauses{0};
// Zero means "none recorded yet", so a pause of 0 ticks cannot be told apart from no pause.
std::atomic<int64_t> firstPause{0};
std::atomic<int64_t> otherPause{0};

void RecordPause(int64_t ticks) {
  int64_t none = 0;
  // Only the first value is stored in firstPause. otherPause keeps just the first value that
  // differs from it; later differing values are dropped.
  if (!firstPause.compare_exchange_strong(none, ticks) && ticks != firstPause.load()) {
    none = 0;
    otherPause.compare_exchange_strong(none, ticks);
  }
  pauses.fetch_add(1);
  std::this_thread::yield();  // the loop runs on at once: leave the others room
}

// The poll's pause is the interface's 500 us: one after each query, always
// the same.
TEST_F(WatchdogTest, PausesFiveHundredMicrosecondsAfterEachQuery) {
  // These are globals, so earlier runs are wiped before this one counts.
  pauses.store(0);
  firstPause.store(0);
  otherPause.store(0);
  const uint64_t before = queries.load();
  // SetPauseRecorder returns the previous recorder, and none is expected.
  ASSERT_EQ(os::SetPauseRecorder(&RecordPause), nullptr);
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  const bool polled = WaitForQueries(50);
  // Cleanup and the recorder removal come before the assertion, so a failed wait does not leave
  // the thread running with this recorder set.
  watchdog.Cleanup();
  os::SetPauseRecorder(nullptr);
  ASSERT_TRUE(polled);
  EXPECT_EQ(firstPause.load(), 5000) << "500 us in 100 ns ticks";
  EXPECT_EQ(otherPause.load(), 0) << "every pause the same";
  // Both counters are read after the thread ends, so every query since `before` must have exactly
  // one pause.
  EXPECT_EQ(pauses.load(), queries.load() - before);
}

struct WithheldCase {
  // The interface to withhold, and the fetches expected up to and including it.
  const char* version;
  std::vector<std::string> fetches;
};

class WatchdogWithheldTest : public WatchdogTest,
                             public ::testing::WithParamInterface<WithheldCase> {};

TEST_P(WatchdogWithheldTest, MissingInterfaceStartsNoThread) {
  host.Withhold(GetParam().version);
  const uint64_t before = queries.load();
  // Init returns 105 and stops fetching at the first missing interface, as each case's fetch list
  // shows.
  EXPECT_EQ(watchdog.Init(host.Context()), 105);
  EXPECT_FALSE(watchdog.Watching());
  EXPECT_EQ(host.Lines(), GetParam().fetches);
  watchdog.Cleanup();
  // An unchanged query count shows no polling thread ran.
  EXPECT_EQ(queries.load(), before);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, WatchdogWithheldTest,
                         ::testing::Values(WithheldCase{"IVRWatchdogHost_001",
                                                        {"GetInterface IVRWatchdogHost_001"}},
                                           WithheldCase{"IVRSettings_002",
                                                        {"GetInterface IVRWatchdogHost_001",
                                                         "GetInterface IVRSettings_002"}},
                                           WithheldCase{"IVRDriverLog_001",
                                                        {"GetInterface IVRWatchdogHost_001",
                                                         "GetInterface IVRSettings_002",
                                                         "GetInterface IVRDriverLog_001"}}));

// A gate that refuses every thread start.
bool RefuseThread() { return false; }

TEST_F(WatchdogTest, ThreadThatCannotStartFailsInit) {
  os::SetThreadGate(&RefuseThread);
  EXPECT_EQ(watchdog.Init(host.Context()), qiro::kInitResourceFailure);
  EXPECT_FALSE(watchdog.Watching());
  os::SetThreadGate(nullptr);
  // The failed Init leaves nothing behind: once the gate is removed, the next Init starts a
  // thread.
  EXPECT_EQ(watchdog.Init(host.Context()), 0);
  EXPECT_TRUE(watchdog.Watching());
}

TEST_F(WatchdogTest, WakeUpGoesThroughTheContextInitialisedLast) {
  ASSERT_EQ(watchdog.Init(host.Context()), 0);
  vr_host::RecordingHost other;
  auto& provider = qiro::ServerDriver();
  // The server driver's Init with another context makes the watchdog's later calls go through that
  // context.
  ASSERT_EQ(provider.Init(other.Context()), 0);  // empties the cached watchdog host

  pendingPresses.store(1);
  ASSERT_TRUE(WaitForQueries(20));
  EXPECT_EQ(WakeUps(), 0u);
  // The press reaches `other`, not the process host, and `other` shows the watchdog interface
  // fetched again.
  EXPECT_EQ(other.Lines("WakeUp").size(), 1u);
  const std::vector<std::string> otherLines = other.Lines();
  EXPECT_NE(std::find(otherLines.begin(), otherLines.end(), "GetInterface IVRWatchdogHost_001"),
            otherLines.end())
      << "fetched anew through the new context";

  watchdog.Cleanup();
  provider.Cleanup();
  // The shared context is pointed back at the process host before `other` is destroyed at the end
  // of the test.
  qiro::HostInterfaces::TakeContext(host.Context());  // `other` is going
}

}  // namespace
