/*
 * Counts every delivered frame, each hand's refused poses and the latest turn-around flag, and
 * while both controllers are watched builds a track of samples. Each sample takes its time, head
 * position and flag from one frame, then its hand poses from the controllers when the next frame
 * arrives, so pending_ carries one sample across a frame. All of it runs on the delivery thread;
 * only the counters and flag are read from elsewhere.
 */
#include "kit/frame_observer.h"

#include <cstring>

#include "qiro_pose_check.h"

namespace sim {

FrameObserver::FrameObserver() : start_(std::chrono::steady_clock::now()) {
  devices_[kLeft].store(nullptr);
  devices_[kRight].store(nullptr);
}

// A null observer or frame is dropped without being counted.
void FrameObserver::OnFrame(void* self, const TrackingFrame* frame) {
  if (self != nullptr && frame != nullptr) {
    static_cast<FrameObserver*>(self)->Frame(*frame);
  }
}

void FrameObserver::Watch(vr::ITrackedDeviceServerDriver* left,
                          vr::ITrackedDeviceServerDriver* right) {
  devices_[kLeft].store(left, std::memory_order_release);
  devices_[kRight].store(right, std::memory_order_release);
}

void FrameObserver::Unwatch() { Watch(nullptr, nullptr); }

void FrameObserver::Frame(const TrackingFrame& frame) {
  frames_.fetch_add(1, std::memory_order_relaxed);
  // Both hands are judged on every frame, watched or not.
  const QiroControllerRecord* records[2] = {&frame.left, &frame.right};
  for (int hand = 0; hand < 2; ++hand) {
    float rotation[4];
    std::memcpy(rotation, records[hand]->rotation, sizeof rotation);
    if (qiro::CheckPose(records[hand]->position, rotation) != qiro::PoseVerdict::kAccepted) {
      refused_[hand].fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Any nonzero turnAround counts as turned; only the latest frame's flag is kept.
  const bool turned = frame.turnAround != 0;
  turned_.store(turned, std::memory_order_relaxed);

  vr::ITrackedDeviceServerDriver* devices[2] = {devices_[kLeft].load(std::memory_order_acquire),
                                                devices_[kRight].load(std::memory_order_acquire)};
  const bool watching = devices[kLeft] != nullptr && devices[kRight] != nullptr;
  // The sample built on the previous frame is completed only if both controllers are still
  // watched; after Unwatch it is dropped rather than added half-filled.
  if (pending_ && watching) {
    for (int hand = 0; hand < 2; ++hand) {
      const vr::PoseRecord pose = vr::CurrentPoseOf(*devices[hand]);
      sample_.valid[hand] = pose.poseValid != 0;
      for (int k = 0; k < 3; ++k) {
        sample_.hand[hand][k] = static_cast<float>(pose.position[k]);
      }
    }
    track_.Add(sample_);
  }
  pending_ = watching;
  if (!watching) {
    return;
  }
  watchedFrames_.fetch_add(1, std::memory_order_relaxed);
  // A fresh sample, so valid flags and hand positions from the previous one never carry over.
  sample_ = TrackSample();
  // Seconds since this observer was constructed, on the steady clock.
  sample_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  sample_.turned = turned;
  // The host's coordinates: the driver hands positions over as (x, y, -z).
  sample_.head[0] = frame.headPosition[0];
  sample_.head[1] = frame.headPosition[1];
  sample_.head[2] = -frame.headPosition[2];
}

}  // namespace sim
