// A wait that really sleeps for sub-millisecond times, one per sleeping
// thread. On Windows a high-resolution waitable timer where the system offers
// one (Windows 10 1803 on), a plain waitable timer elsewhere: the thread
// library's sleep_until rounds down to whole milliseconds there and spins out
// the rest, and Sleep() alone is 15.6 ms coarse. Elsewhere the thread
// library's own sleep_until, which sleeps that finely.
#pragma once

#include <chrono>
#include <cstdint>

namespace os {

class WaitTimer {
 public:
  // kBest: a high-resolution timer, else a plain one; kPlain: a plain timer
  // (what a system without high-resolution timers gives); kNone: no timer,
  // as when the system gives none at all.
  enum class Kind { kBest, kPlain, kNone };

  explicit WaitTimer(Kind kind = Kind::kBest);
  ~WaitTimer();
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

  // Sleeps until the system clock has passed its time at the call plus
  // `ticks` 100 ns units. On Windows, where the system gave no timer or it
  // cannot be set: Sleep() for the whole milliseconds left, rounded up.
  void Sleep100ns(int64_t ticks);

  // Sleeps until the steady clock reaches `deadline`; returns at once when it
  // has passed.
  void SleepUntil(std::chrono::steady_clock::time_point deadline);

 private:
  [[maybe_unused]] void* handle_;  // the system's timer; none on POSIX
};

}  // namespace os
