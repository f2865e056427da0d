#include "wait_timer.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace os {
namespace {

int64_t SystemTimeTicks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

bool SetAndWait(HANDLE timer, int64_t due) {
  LARGE_INTEGER when;
  when.QuadPart = due;
  if (!SetWaitableTimer(timer, &when, 0, nullptr, nullptr, FALSE)) {
    return false;
  }
  WaitForSingleObject(timer, INFINITE);
  return true;
}

}  // namespace

WaitTimer::WaitTimer(Kind kind) : handle_(nullptr), absoluteRefused_(kind == Kind::kRelativeOnly) {
  if (kind == Kind::kBest) {
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
  }
  // Systems that refuse the flag get a plain waitable timer.
  if (handle_ == nullptr && kind != Kind::kNone) {
    handle_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  }
}

WaitTimer::~WaitTimer() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
  }
}

void WaitTimer::Wait100ns(int64_t ticks) {
  const int64_t deadline = SystemTimeTicks() + ticks;
  // A positive due time is an absolute system time. (kRelativeOnly: refused,
  // as such a system's timer refuses it.)
  if (handle_ != nullptr && !absoluteRefused_ && SetAndWait(handle_, deadline)) {
    return;
  }
  // Some timers take only relative due times (negative): wait for what is
  // left.
  const int64_t left = deadline - SystemTimeTicks();
  if (left <= 0 || (handle_ != nullptr && SetAndWait(handle_, -left))) {
    return;
  }
  // No usable timer: the shortest sleeps the system offers.
  Sleep(static_cast<DWORD>((left + 9999) / 10000));
}

void WaitTimer::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  const auto remaining = deadline - std::chrono::steady_clock::now();
  const long long ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count() / 100;
  if (ticks <= 0) {
    return;
  }
  Wait100ns(ticks);
}

}  // namespace os
