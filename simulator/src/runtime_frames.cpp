/*
 * Drives a provider's per-frame call from a thread of its own: Start replaces any running thread,
 * Run calls Reserved3 and waits for the pacer's next tick until Stop sets the flag and joins.
 */
#include "runtime_frames.h"

#include "frame_pacer.h"

namespace sim {

RuntimeFrameLoop::~RuntimeFrameLoop() { Stop(); }

bool RuntimeFrameLoop::Start(vr::IServerTrackedDeviceProvider* provider, double hertz) {
  // Stopping first means a second Start never leaves an earlier thread running.
  Stop();
  stop_ = false;
  provider_ = provider;
  hertz_ = hertz;
  thread_ = os::StartThread(&RuntimeFrameLoop::RunThread, this);
  return thread_ != nullptr;
}

void RuntimeFrameLoop::Stop() {
  stop_ = true;
  if (thread_ != nullptr) {
    os::JoinThread(thread_);
    thread_ = nullptr;
  }
}

void RuntimeFrameLoop::RunThread(void* loop) { static_cast<RuntimeFrameLoop*>(loop)->Run(); }

void RuntimeFrameLoop::Run() {
  FramePacer pacer(hertz_);
  while (!stop_) {
    provider_->Reserved3();  // slot 3: the provider's per-frame work
    pacer.WaitForNextTick();
  }
}

}  // namespace sim
