// The listener on the tracking runtime: turns each tracking frame into one
// update per hand and hands it to that hand's controller.
#pragma once

#include <atomic>
#include <cstdint>

#include "claim.h"
#include "controller.h"
#include "controller_slots.h"
#include "hand_adjustment.h"
#include "live_settings.h"
#include "pose_filter.h"
#include "qiro_runtime.h"
#include "tracking_loss.h"

namespace qiro {

// How long the kit may deliver no frame before its controllers are reported
// to the host as out of range, unless the user's settings say otherwise
// (tracking_loss_ms). A kit's thread starved for a moment on a busy machine
// stays well below it; a stopped tracking service passes it at once.
constexpr int64_t kTrackingLossLimitMs = kDefaultTrackingLossMs;

// The clock that dates each frame and each loss check, in milliseconds,
// monotonic. Tests replace it to drive the loss; null restores the
// platform's. Returns the previous one.
using TrackingClock = int64_t (*)();
TrackingClock SetTrackingClock(TrackingClock clock);

// Who writes a controller's records: the frame in delivery (OnTrackingFrame)
// or the host's loss check (CheckTracking), never both at once. Both hold
// the listener's claim while they write; a second caller of OnTrackingFrame
// waits for it, the loss check only tries it and leaves the writing to the
// frame when one is under way.
class QiroDevManager final : public IQIROZQMEvent {
 public:
  // `controllers` are the provider's, read on every frame.
  explicit QiroDevManager(const ControllerSlots* controllers);
  QiroDevManager(const QiroDevManager&) = delete;
  QiroDevManager& operator=(const QiroDevManager&) = delete;

  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  // The user's settings for the frames to come: which kit record drives which
  // controller, each controller's offsets, switch and smoothing, and the
  // tracking-loss limit (0: no loss stages). `snapshot` must stay alive
  // until another replaces it and no frame can still hold it (the provider
  // keeps every one until Cleanup).
  //
  // Configure: host thread, at Init, before the listener is registered; it
  // takes the claim and starts afresh (no release, filters reset).
  void Configure(const SettingsSnapshot* snapshot);
  // Publish: any thread, while frames flow. The next frame (or loss check)
  // takes it up under the claim, so each frame is served wholly with the
  // old settings or wholly with the new; taking it up, it releases what
  // the controllers hold before a swap, switches a hand off or on, and
  // resets a filter whose smoothing changed. The loss limit applies at the
  // next check.
  void Publish(const SettingsSnapshot* snapshot);

  // On the tracking runtime's threads, any number of them: callers are served
  // one at a time, in full, so that every record is one whole frame.
  void OnTrackingFrame(const TrackingFrame* frame) override;

  // The host's check once per frame of its own (the provider's slot 3): each
  // controller for which no frame with a pose that passes CheckPose
  // (qiro_pose_check.h) has reached the listener for longer than the limit
  // (the settings' tracking_loss_ms, kTrackingLossLimitMs by default; 0:
  // never) is reported out of range, once, if it is active and has had a
  // frame (QIROTrackedDevice::ReportTrackingLost). Never waits for a frame
  // in delivery; before the kit's first frame it does nothing.
  void CheckTracking();

  // Returns once no frame and no loss check holds the claim: after the
  // controllers are unpublished, nobody still writes to them.
  void WaitForWriters();

 private:
  // Hands one kit record over to `side`'s controller (0 left, 1 right)
  // when the hand is switched on, its pose passes the check and its angular
  // velocity changed.
  void HandOver(int side, QIROTrackedDevice* controller, const QiroControllerRecord& record,
                const float velocity[3], const float angularVelocity[3],
                float lastAngularVelocity[3], const SettingsSnapshot& settings, int64_t now);
  // The rest of the update, for a hand that is handed over; `filter` is the
  // hand's smoothing, null when it has none.
  void Deliver(QIROTrackedDevice* controller, ControllerUpdate& update,
               const QiroControllerRecord& record, const float velocity[3],
               const float angularVelocity[3], float lastAngularVelocity[3], PoseFilter* filter,
               const SmoothingCoefficients& smoothing) const;
  // Claim holder only: makes the published snapshot the one in force.
  void TakeUpSettings(const SettingsSnapshot* next);

  static constexpr int64_t kNoFrameYet = INT64_MIN;

  const ControllerSlots* provider_;
  Claim claim_;  // held by the writer of the controllers' records
  // Per controller (left, right): when the last frame whose pose for it
  // passed the check reached the listener (kNoFrameYet before the first),
  // also one that the hand-over gate passed over.
  std::atomic<int64_t> lastGoodFrameMs_[2] = {{kNoFrameYet}, {kNoFrameYet}};
  // The loss limit in force; 0 turns the loss stages off.
  std::atomic<int64_t> lossLimitMs_{kTrackingLossLimitMs};
  // The settings as last published, and as the frames use them (written
  // under the claim; read outside it only to see whether one is pending).
  std::atomic<const SettingsSnapshot*> published_{DefaultSnapshot()};
  std::atomic<const SettingsSnapshot*> inForce_{DefaultSnapshot()};
  const Quaternion<float> turnRotation_{0.0f, 0.0f, 1.0f, 0.0f};  // half turn about Y
  bool turned_ = false;
  float turnCentre_[3] = {0.0f, 0.0f, 0.0f};
  float lastLeftAngularVelocity_[3] = {0.0f, 0.0f, 0.0f};
  float lastRightAngularVelocity_[3] = {0.0f, 0.0f, 0.0f};
  // Each controller's smoothing (the host's left and right).
  PoseFilter leftFilter_;
  PoseFilter rightFilter_;
};

}  // namespace qiro
