// A wait that really sleeps for sub-millisecond times on Windows: a
// high-resolution waitable timer where the system offers one (Windows 10
// 1803 on), a plain waitable timer elsewhere. The thread library's
// sleep_until rounds down to whole milliseconds and spins out the rest, and
// Sleep() alone is 15.6 ms coarse. Windows only.
#pragma once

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

  // Sleeps for `ticks` 100 ns units. Where the system gave no timer, or
  // it cannot be set, Sleep() for the whole milliseconds left, rounded up.
  void Sleep100ns(int64_t ticks);

 private:
  void* handle_;
};

}  // namespace os
