#include <chrono>
#include <thread>

#include "wait_timer.h"

namespace os {

WaitTimer::WaitTimer(Kind)
    : handle_(nullptr), absoluteRefused_(false) {}  // the thread library sleeps finely here

WaitTimer::~WaitTimer() = default;

void WaitTimer::Wait100ns(int64_t ticks) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  const auto now = std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());
  std::this_thread::sleep_until(now + Ticks(ticks));
}

void WaitTimer::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

}  // namespace os
