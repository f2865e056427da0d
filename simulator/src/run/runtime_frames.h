// The runtime's own frame loop: on a thread of its own, at the host's frame
// rate, it calls the tracked device provider's slot 3 once per frame, as the
// VR runtime does (the driver checks there whether the kit still delivers).
#pragma once

#include "stoppable_thread.h"
#include "vr_driver_interfaces.h"

namespace sim {

class RuntimeFrameLoop {
 public:
  RuntimeFrameLoop() = default;
  ~RuntimeFrameLoop();  // stops
  RuntimeFrameLoop(const RuntimeFrameLoop&) = delete;
  RuntimeFrameLoop& operator=(const RuntimeFrameLoop&) = delete;

  // False when the system refused the thread: nothing runs then.
  bool Start(vr::IServerTrackedDeviceProvider* provider, double hertz);
  // Returns once the last call has returned: the host stops its frames
  // before it cleans the provider up.
  void Stop();

 private:
  void Run(vr::IServerTrackedDeviceProvider* provider, double hertz);

  os::StoppableThread thread_;
};

}  // namespace sim
