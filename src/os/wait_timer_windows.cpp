#include "wait_timer.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace os {

WakeSignal::WakeSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WakeSignal::~WakeSignal() {
  if (event_ != nullptr) {
    CloseHandle(event_);
  }
}

void WakeSignal::Raise() {
  raised_.store(true, std::memory_order_release);
  if (event_ != nullptr) {
    SetEvent(event_);
  }
}

void WakeSignal::Lower() {
  raised_.store(false, std::memory_order_release);
  if (event_ != nullptr) {
    ResetEvent(event_);
  }
}

namespace {

int64_t SystemTimeTicks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

// Waits for the timer set to `due`, or for `wake` (may be null); false when
// the timer cannot be set. `*woken` says whether the wake ended it.
bool SetAndWait(HANDLE timer, int64_t due, HANDLE wake, bool* woken) {
  LARGE_INTEGER when;
  when.QuadPart = due;
  if (!SetWaitableTimer(timer, &when, 0, nullptr, nullptr, FALSE)) {
    return false;
  }
  if (wake == nullptr) {
    WaitForSingleObject(timer, INFINITE);
    return true;
  }
  const HANDLE both[2] = {timer, wake};
  *woken = WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
  if (*woken) {
    CancelWaitableTimer(timer);
  }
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

bool WaitTimer::Wait100ns(int64_t ticks, WakeSignal* wake) {
  // A signal the system gave no event wakes nothing: the wait runs its time.
  const HANDLE wakeEvent = wake != nullptr ? static_cast<HANDLE>(wake->event_) : nullptr;
  bool woken = false;
  const int64_t deadline = SystemTimeTicks() + ticks;
  // A positive due time is an absolute system time. (kRelativeOnly: refused,
  // as such a system's timer refuses it.)
  if (handle_ != nullptr && !absoluteRefused_ && SetAndWait(handle_, deadline, wakeEvent, &woken)) {
    return woken;
  }
  // Some timers take only relative due times (negative): wait for what is
  // left.
  const int64_t left = deadline - SystemTimeTicks();
  if (left <= 0 || (handle_ != nullptr && SetAndWait(handle_, -left, wakeEvent, &woken))) {
    return woken;
  }
  // No usable timer: the shortest sleeps the system offers.
  const DWORD milliseconds = static_cast<DWORD>((left + 9999) / 10000);
  if (wakeEvent != nullptr) {
    return WaitForSingleObject(wakeEvent, milliseconds) == WAIT_OBJECT_0;
  }
  Sleep(milliseconds);
  return false;
}

bool WaitTimer::SleepUntil(std::chrono::steady_clock::time_point deadline, WakeSignal* wake) {
  if (wake != nullptr && wake->Raised()) {
    return true;
  }
  const auto remaining = deadline - std::chrono::steady_clock::now();
  const long long ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count() / 100;
  if (ticks <= 0) {
    return false;
  }
  return Wait100ns(ticks, wake);
}

}  // namespace os
