#include "run/runtime_frames.h"

#include "run/frame_pacer.h"

namespace sim {

RuntimeFrameLoop::~RuntimeFrameLoop() { Stop(); }

bool RuntimeFrameLoop::Start(vr::IServerTrackedDeviceProvider* provider, double hertz) {
  return thread_.Start([this, provider, hertz] { Run(provider, hertz); });
}

void RuntimeFrameLoop::Stop() { thread_.Stop(); }

void RuntimeFrameLoop::Run(vr::IServerTrackedDeviceProvider* provider, double hertz) {
  FramePacer pacer(hertz);
  while (!thread_.StopAsked()) {
    provider->Reserved3();  // slot 3: the provider's per-frame work
    pacer.WaitForNextTick(thread_);  // a stop ends the wait; the loop's check sees it
  }
}

}  // namespace sim
