#include "runtime_frames.h"

#include "frame_pacer.h"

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
  FramePacer pacer(hertz);
  while (!stop_) {
    provider->Reserved3();  // slot 3: the provider's per-frame work
    pacer.WaitForNextTick();
  }
}

}  // namespace sim
