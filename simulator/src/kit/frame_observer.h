// Watches the frames the runtime delivers (through the stand-in's frame
// observer) and, once the controllers are active, pairs each frame's head
// position and turn-around flag with the poses the driver made of it.
// Runs on the runtime's delivery thread, one frame at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "qiro_runtime.h"
#include "run/track.h"
#include "vr_driver_interfaces.h"

namespace sim {

class FrameObserver {
 public:
  FrameObserver();

  // The stand-in's observer callback; `self` is the FrameObserver.
  static void OnFrame(void* self, const TrackingFrame* frame);

  // From now on frames are paired with these controllers' poses.
  void Watch(vr::ITrackedDeviceServerDriver* left, vr::ITrackedDeviceServerDriver* right);
  // Stops reading the controllers (before they are cleaned up). Call it
  // only while no frame is being delivered, or accept that the frame in
  // flight still reads them.
  void Unwatch();

  uint64_t Frames() const { return frames_.load(std::memory_order_relaxed); }
  // Frames that arrived while both controllers were watched.
  uint64_t WatchedFrames() const { return watchedFrames_.load(std::memory_order_relaxed); }
  bool Turned() const { return turned_.load(std::memory_order_relaxed); }
  // Frames whose pose for the kit's left (0) or right (1) hand the driver
  // refuses to hand over (qiro_pose_check.h), judged on the kit's values.
  uint64_t RefusedPoses(int hand) const { return refused_[hand].load(std::memory_order_relaxed); }

  // Read only after deliveries have ended.
  const Track& GetTrack() const { return track_; }

 private:
  void Frame(const TrackingFrame& frame);

  std::chrono::steady_clock::time_point start_;
  std::atomic<vr::ITrackedDeviceServerDriver*> devices_[2];
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> watchedFrames_{0};
  std::atomic<bool> turned_{false};
  std::atomic<uint64_t> refused_[2] = {{0}, {0}};
  // Delivery thread only: the previous frame waits for its poses, which the
  // driver has made by the time the next frame arrives.
  bool pending_ = false;
  TrackSample sample_;
  Track track_;
};

}  // namespace sim
