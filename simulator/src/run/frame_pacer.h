// The host's frame clock for a loop of its own: each tick falls one period
// after the one before, and a loop that fell behind (a busy machine) starts
// afresh instead of racing to catch up.
#pragma once

#include <chrono>

#include "stoppable_thread.h"
#include "wait_timer.h"

namespace sim {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(double hertz);

  // Waits for the next tick, or until `thread`, the loop's own, is asked to
  // stop: true then.
  bool WaitForNextTick(os::StoppableThread& thread);

 private:
  const Clock::duration period_;
  Clock::time_point next_;
  os::WaitTimer timer_;
};

}  // namespace sim
