#include "runtime_frames.h"

#include <chrono>

#include "wait_timer.h"

namespace sim {

RuntimeFrameLoop::~RuntimeFrameLoop() { Stop(); }

void RuntimeFrameLoop::Start(vr::IServerTrackedDeviceProvider* provider, double hertz) {
  Stop();
  stop_ = false;
  thread_ = std::thread(&RuntimeFrameLoop::Run, this, provider, hertz);
}

void RuntimeFrameLoop::Stop() {
  stop_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
}

void RuntimeFrameLoop::Run(vr::IServerTrackedDeviceProvider* provider, double hertz) {
  using Clock = std::chrono::steady_clock;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hertz));
  Clock::time_point next = Clock::now();
  os::WaitTimer timer;
  while (!stop_) {
    provider->Reserved3();  // slot 3: the provider's per-frame work
    next += period;
    const Clock::time_point now = Clock::now();
    // A loop that fell behind starts afresh instead of racing to catch up.
    if (next < now) {
      next = now;
    }
    timer.SleepUntil(next);
  }
}

}  // namespace sim
