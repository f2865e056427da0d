/*
 * Paces a loop at a fixed rate. Each wait aims at the previous tick plus one period, and an aim
 * that is already past moves to now.
 */
#include "run/frame_pacer.h"

namespace sim {

FramePacer::FramePacer(double hertz)
    : period_(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hertz))),
      next_(Clock::now()) {}

bool FramePacer::WaitForNextTick(os::StoppableThread& thread) {
  next_ += period_;
  const Clock::time_point now = Clock::now();
  if (next_ < now) {
    next_ = now;
  }
  return thread.WaitForStop(next_, timer_);
}

}  // namespace sim
