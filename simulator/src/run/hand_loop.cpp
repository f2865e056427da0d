/*
 * Polls one controller on its own thread. Start launches Run, which on each tick reads the pose,
 * and the input state when a component exists. Run fills a local HandSnapshot and publishes it
 * under the mutex, and Snapshot copies it out. Stop, also called by the destructor, ends the
 * thread.
 */
#include "run/hand_loop.h"

#include <chrono>

#include "run/frame_pacer.h"

namespace sim {

HandLoop::HandLoop(vr::ITrackedDeviceServerDriver* device, vr::IVRControllerComponent* component)
    : device_(device), component_(component) {}

HandLoop::~HandLoop() { Stop(); }

bool HandLoop::Start(double hertz) {
  return thread_.Start([this, hertz] { Run(hertz); });
}

void HandLoop::Stop() { thread_.Stop(); }

HandSnapshot HandLoop::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return snapshot_;
}

void HandLoop::Run(double hertz) {
  using Clock = std::chrono::steady_clock;
  FramePacer pacer(hertz);
  uint64_t previousPressed = 0;
  HandSnapshot local;
  while (!thread_.StopAsked()) {
    const vr::PoseRecord pose = vr::CurrentPoseOf(*device_);
    local.poseValid = pose.poseValid != 0;
    const bool tracked = local.poseValid && pose.trackingResult == vr::kTrackingResultRunningOk;
    // lostAt is set only on the change from tracked to untracked, so it keeps the time of the
    // first untracked read of each loss.
    if (!tracked && local.tracked) {
      local.lostAt = Clock::now();
    }
    local.tracked = tracked;
    local.everTracked = local.everTracked || tracked;
    for (int k = 0; k < 3; ++k) {
      local.position[k] = pose.position[k];
    }
    if (component_ != nullptr) {
      const vr::InputStateRecord input = vr::CurrentInputStateOf(*component_);
      local.pressed = input.pressedButtons;
      local.touched = input.touchedButtons;
      local.pad[0] = input.axes[0].x;
      local.pad[1] = input.axes[0].y;
      local.packetNumber = input.packetNumber;
      // The press is detected against the previous pass's buttons, so holding the trigger down
      // sends one pulse, not one per tick.
      const uint64_t trigger = uint64_t{1} << vr::kButtonTrigger;
      if ((input.pressedButtons & trigger) != 0 && (previousPressed & trigger) == 0) {
        component_->PulseHaptics(0, kPulseMicroseconds);
        ++local.pulses;
      }
      previousPressed = input.pressedButtons;
    }
    ++local.reads;
    {
      // The whole pass is copied in one step under the lock, so Snapshot never returns a
      // half-updated pass.
      std::lock_guard<std::mutex> lock(mutex_);
      snapshot_ = local;
    }
    pacer.WaitForNextTick(thread_);  // a stop ends the wait; the loop's check sees it
  }
}

}  // namespace sim
