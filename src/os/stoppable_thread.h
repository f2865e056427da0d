// A thread that runs one loop until it is asked to stop, with the stop
// request the loop looks at or waits on (as Monado's os_thread_helper pairs a
// thread with its stop): for qiro_sim's frame loops, replay and watch.
//
//   StoppableThread thread;
//   if (!thread.Start([this] { Loop(); })) { ... }  // refused: nothing runs
//   ...  Loop: while (!thread.WaitForStop(next)) { ... }
//        or, to the timer's precision: thread.WaitForStop(next, timer)
//   thread.Stop();  // asks, wakes the wait, joins; also on destruction
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "threads.h"
#include "wait_timer.h"

namespace os {

class StoppableThread {
 public:
  using Clock = std::chrono::steady_clock;

  StoppableThread() = default;
  ~StoppableThread() { Stop(); }
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  // Stops a loop still running, then runs `loop` on a new thread (through
  // StartThread). False when the system refused the thread: nothing runs then.
  bool Start(std::function<void()> loop);
  // Asks the loop to stop, wakes its wait and waits for it to return.
  // Harmless when none runs. Never from the loop itself.
  void Stop();

  // For the loop: whether a stop has been asked.
  bool StopAsked() const { return stop_.load(std::memory_order_acquire); }
  // For the loop: waits until `deadline` or a stop, whichever comes first;
  // true when a stop has been asked.
  bool WaitForStop(Clock::time_point deadline);
  // The same, sleeping on the loop's `timer` (finer than the wait above
  // where the thread library rounds to milliseconds); a stop wakes it too.
  bool WaitForStop(Clock::time_point deadline, WaitTimer& timer);

 private:
  static void Run(void* self);

  std::function<void()> loop_;
  Thread* thread_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // for the wait's wake-up only
  std::condition_variable wake_;
  WakeSignal timerWake_;  // raised by Stop for a loop asleep on its timer
};

}  // namespace os
