#include <windows.h>

#include "platform.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace sim {
namespace {

// One timer per sleeping thread, closed when the thread ends.
struct WaitTimer {
  WaitTimer()
      : handle(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {
    if (handle == nullptr) handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  ~WaitTimer() {
    if (handle != nullptr) CloseHandle(handle);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;
  HANDLE handle;
};

}  // namespace

Console SetUpConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) return Console::kNone;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
      SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return Console::kAnsi;
  }
  return Console::kPlain;
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  // The thread library's sleep_until rounds waits down to whole milliseconds
  // and spins out the rest; Sleep() alone is 15.6 ms coarse on Windows. A
  // high-resolution waitable timer sleeps to the 90 Hz tick; without one
  // (before Windows 10 1803), a plain timer.
  const auto remaining = deadline - std::chrono::steady_clock::now();
  const long long ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count() / 100;
  if (ticks <= 0) return;
  thread_local const WaitTimer timer;
  LARGE_INTEGER due;
  due.QuadPart = -ticks;  // relative, in 100 ns
  if (timer.handle != nullptr && SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer.handle, INFINITE);
    return;
  }
  Sleep(static_cast<DWORD>((ticks + 9999) / 10000));
}

}  // namespace sim
