// The real key path under wine: the real driver library's watchdog polls the
// real GetAsyncKeyState; a Y press injected with SendInput wakes the host
// exactly once, and no press wakes it never.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver_library.h"
#include "recording_host.h"
#include "test_helpers.h"

namespace {

using namespace std::chrono_literals;

bool PressY() {
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = 0x59;
  inputs[1].type = INPUT_KEYBOARD;
  inputs[1].ki.wVk = 0x59;
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

size_t WakeUps(const vr_host::RecordingHost& host) { return host.Lines("WakeUp").size(); }

TEST(WatchdogKey, OneYPressWakesTheHostOnceAndNoPressNever) {
  vr_host::DriverLibrary library;
  ASSERT_TRUE(library.Load(vr_host::DriverLibraryPath(test_support::BuiltDriverFolder(), "qiro")))
      << library.Error();
  auto* watchdog =
      static_cast<vr::IVRWatchdogProvider*>(library.Create(vr::kWatchdogProviderVersion, nullptr));
  ASSERT_NE(watchdog, nullptr);

  vr_host::RecordingHost host;
  // Forget any press from before this test: the bit is "pressed since the
  // last query", shared by everyone who polls.
  GetAsyncKeyState(0x59);
  ASSERT_EQ(watchdog->Init(host.Context()), 0);

  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(WakeUps(host), 0u) << "no press";

  ASSERT_TRUE(PressY());
  // Until the press is seen (the limit only turns a hang into a failure).
  const auto end = std::chrono::steady_clock::now() + 3min;
  while (WakeUps(host) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  // Polls go on every half millisecond; a second wake-up would come soon.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(WakeUps(host), 1u);

  watchdog->Cleanup();
  const size_t atCleanup = WakeUps(host);
  ASSERT_TRUE(PressY());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(WakeUps(host), atCleanup) << "no wake-up after Cleanup";
  GetAsyncKeyState(0x59);  // leave no press behind for the next poller
  library.Unload();
}

}  // namespace
