// The host's frame loop for one controller: on a thread of its own, at
// 90 Hz, it reads the controller's pose and input state, as the VR runtime's
// compositor does, and asks for a haptic pulse whenever the trigger goes
// down.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "stoppable_thread.h"
#include "vr_driver_interfaces.h"

namespace sim {

struct HandSnapshot {
  bool poseValid = false;
  // Tracked: the pose read says running OK (200) and valid. Lost: it said
  // so before and no longer does, since `lostAt` (the first read so).
  bool tracked = false;
  bool everTracked = false;
  std::chrono::steady_clock::time_point lostAt{};
  double position[3] = {0, 0, 0};
  uint64_t pressed = 0;
  uint64_t touched = 0;
  float pad[2] = {0, 0};
  uint32_t packetNumber = 0;  // updates the controller has applied
  uint64_t reads = 0;         // loop passes so far
  uint64_t pulses = 0;        // haptic pulses asked for
};

class HandLoop {
 public:
  // `component` may be null (no input state, no haptics).
  HandLoop(vr::ITrackedDeviceServerDriver* device, vr::IVRControllerComponent* component);
  ~HandLoop();  // stops
  HandLoop(const HandLoop&) = delete;
  HandLoop& operator=(const HandLoop&) = delete;

  // False when the system refused the thread: nothing runs then.
  bool Start(double hertz);
  void Stop();
  HandSnapshot Snapshot() const;

  // Length of the haptic pulse sent on a trigger press.
  static constexpr uint16_t kPulseMicroseconds = 1000;

 private:
  void Run(double hertz);

  vr::ITrackedDeviceServerDriver* device_;
  vr::IVRControllerComponent* component_;
  os::StoppableThread thread_;
  mutable std::mutex mutex_;
  HandSnapshot snapshot_;
};

}  // namespace sim
