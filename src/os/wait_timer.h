// A wait that really sleeps for sub-millisecond times, one per sleeping
// thread. On Windows a high-resolution waitable timer where the system offers
// one (Windows 10 1803 on), a plain waitable timer elsewhere: the thread
// library's sleep_until rounds down to whole milliseconds there and spins out
// the rest, and Sleep() alone is 15.6 ms coarse. Elsewhere the thread
// library's own sleep_until, which sleeps that finely.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os {

// Ends WaitTimer waits early from another thread: once raised, every wait
// given it returns at once, the one under way included, until it is lowered.
// Raised before a wait begins is raised for it: a wake cannot fall between a
// loop's check and its wait.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void Raise();
  // Only while no wait uses it.
  void Lower();
  bool Raised() const { return raised_.load(std::memory_order_acquire); }

 private:
  friend class WaitTimer;

  std::atomic<bool> raised_{false};
  [[maybe_unused]] void* event_;  // Windows: a manual-reset event the wait also waits on
  std::mutex mutex_;              // POSIX: the wait's condition
  std::condition_variable wake_;
};

class WaitTimer {
 public:
  // kBest: a high-resolution timer, else a plain one; kPlain: a plain timer
  // (what a system without high-resolution timers gives); kNone: no timer,
  // as when the system gives none at all; kRelativeOnly: a plain timer that
  // refuses absolute due times, as some systems' timers do (on POSIX, all
  // four sleep alike).
  enum class Kind { kBest, kPlain, kNone, kRelativeOnly };

  explicit WaitTimer(Kind kind = Kind::kBest);
  ~WaitTimer();
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

  // Sleeps until the system clock has passed its time at the call plus
  // `ticks` 100 ns units. On Windows, where the system gave no timer or it
  // cannot be set: Sleep() for the whole milliseconds left, rounded up.
  // With a pause recorder set (below), hands it `ticks` instead.
  void Sleep100ns(int64_t ticks);

  // Sleeps until the steady clock reaches `deadline`; returns at once when it
  // has passed. With `wake`, also returns as soon as it is raised; true then.
  bool SleepUntil(std::chrono::steady_clock::time_point deadline, WakeSignal* wake = nullptr);

 private:
  // The system's wait, per OS; true when `wake` (may be null) ended it.
  bool Wait100ns(int64_t ticks, WakeSignal* wake);

  [[maybe_unused]] void* handle_;          // the system's timer; none on POSIX
  [[maybe_unused]] bool absoluteRefused_;  // kRelativeOnly
};

// Sleeps the calling thread for `ticks` 100 ns units, as a WaitTimer's
// Sleep100ns: for a pause the calling code makes once, not in a loop.
void Pause100ns(int64_t ticks);

// A test's seam: while a recorder is set, every Sleep100ns and Pause100ns in
// the process hands it the pause asked for instead of waiting, so that a test
// sees the pauses without waiting for them. It is called on the pausing
// thread. Null restores the waits; returns the previous recorder.
using PauseRecorder = void (*)(int64_t ticks);
PauseRecorder SetPauseRecorder(PauseRecorder recorder);

}  // namespace os
