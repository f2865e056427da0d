// What the kit did at its boundary with the driver, whatever the library:
// each frame it handed the driver's listener (when, on which thread, the
// head and turn-around flag as the kit sent them, whether the link was
// already closed), and each haptic pulse that reached it. Fed on the kit's
// own threads (kit_calls' listener in front of the driver's, or the
// stand-in's frame observer where the calls are not watched), read by the
// run's loop and report.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "qiro_runtime.h"

namespace sim {

using KitClock = std::chrono::steady_clock;

// One frame the kit handed the driver.
struct KitFrame {
  KitClock::time_point time;  // when the kit called the listener
  uint64_t thread = 0;        // the kit's thread that called it
  uint64_t systemThread = 0;  // its id as the system knows it (KitThreadId; 0: not known)
  float head[3] = {0, 0, 0};  // the head's position as the kit sent it (kit axes)
  bool turned = false;        // the frame's turn-around flag
  bool afterClose = false;    // came after close_Qiro_ZeroMQ had returned
  // Whether the driver refuses to hand over the pose of the kit's left (0)
  // or right (1) hand (qiro_pose_check.h), judged on the kit's values.
  bool refused[2] = {false, false};
};

// One haptic pulse that reached the kit.
struct KitPulse {
  KitClock::time_point time;
  int32_t hand = 0;  // the kit's hand number: 1 left, 2 right
  int32_t strength = 0;
};

class KitObservation {
 public:
  KitObservation() = default;
  ~KitObservation();
  KitObservation(const KitObservation&) = delete;
  KitObservation& operator=(const KitObservation&) = delete;

  // Sinks for kit_calls and the stand-in's frame observer; `self` is the
  // KitObservation.
  static void OnFrame(void* self, const TrackingFrame* frame, bool afterClose);
  static void OnStandinFrame(void* self, const TrackingFrame* frame);
  static void OnPulse(void* self, int32_t hand, int32_t strength);

  // Writes every frame from now on to a trace file (the stand-in's format),
  // times counted from the first one written. False when it cannot be created.
  bool Record(const std::string& path);
  // Stops recording: 0, or the system's error number (errno) of the first
  // write, flush or close that failed (the trace is not whole).
  int StopRecording();

  // From now on frames count as delivered with both controllers active.
  void ControllersActive();

  uint64_t Frames() const;
  uint64_t FramesWhileActive() const;
  uint64_t FramesAfterClose() const;
  uint64_t Pulses() const;
  // Frames whose pose for the kit's left (0) or right (1) hand the driver
  // refuses to hand over.
  uint64_t RefusedPoses(int hand) const;
  bool Turned() const;
  // When the last frame came; false before the first.
  bool LastFrame(KitClock::time_point* time) const;
  // Waits until `frames` frames have come (0: none awaited) or `deadline`.
  void WaitForFrames(uint64_t frames, KitClock::time_point deadline) const;

  // Whether a thread that delivered frames still runs (after the link's
  // close: the kit left it running).
  bool DeliveringThreadRuns() const;

  // Copies, for the report once deliveries have ended.
  std::vector<KitFrame> TakeFrames() const;
  std::vector<KitPulse> TakePulses() const;

 private:
  void Frame(const TrackingFrame& frame, bool afterClose);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<KitFrame> frames_;
  std::vector<KitPulse> pulses_;
  uint64_t whileActive_ = 0;
  uint64_t afterClose_ = 0;
  uint64_t refused_[2] = {0, 0};
  bool active_ = false;
  std::FILE* trace_ = nullptr;
  int traceError_ = 0;  // the first failed write's errno, 0 while none failed
  bool traceStarted_ = false;
  KitClock::time_point traceStart_;
};

}  // namespace sim
