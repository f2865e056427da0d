#include <chrono>
#include <thread>

#include "wait_timer.h"

namespace os {

WakeSignal::WakeSignal() : event_(nullptr) {}

WakeSignal::~WakeSignal() = default;

void WakeSignal::Raise() {
  {
    // Under the lock, so that a wait between its check and its sleep cannot
    // miss it.
    std::lock_guard<std::mutex> lock(mutex_);
    raised_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

void WakeSignal::Lower() { raised_.store(false, std::memory_order_release); }

WaitTimer::WaitTimer(Kind)
    : handle_(nullptr), absoluteRefused_(false) {}  // the thread library sleeps finely here

WaitTimer::~WaitTimer() = default;

// Only Sleep100ns comes here, with no wake: SleepUntil waits on its own.
bool WaitTimer::Wait100ns(int64_t ticks, WakeSignal*) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  const auto now = std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());
  std::this_thread::sleep_until(now + Ticks(ticks));
  return false;
}

bool WaitTimer::SleepUntil(std::chrono::steady_clock::time_point deadline, WakeSignal* wake) {
  if (wake == nullptr) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  std::unique_lock<std::mutex> lock(wake->mutex_);
  return wake->wake_.wait_until(lock, deadline, [wake] { return wake->Raised(); });
}

}  // namespace os
