#include "bridge.h"

#include <cmath>

#include "platform.h"
#include "qiro_pose_check.h"

namespace qiro {
namespace {

std::atomic<TrackingClock> g_clock{&platform::MonotonicMilliseconds};

int64_t Now() { return g_clock.load(std::memory_order_relaxed)(); }

}  // namespace

TrackingClock SetTrackingClock(TrackingClock clock) {
  return g_clock.exchange(clock != nullptr ? clock : &platform::MonotonicMilliseconds);
}

QiroDevManager::QiroDevManager(const ControllerSlots* controllers) : provider_(controllers) {}

void QiroDevManager::Configure(const SettingsSnapshot* snapshot) {
  ClaimHeld claim(claim_);
  lossLimitMs_.store(snapshot->settings.trackingLossMs, std::memory_order_relaxed);
  published_.store(snapshot, std::memory_order_release);
  inForce_.store(snapshot, std::memory_order_relaxed);
  leftFilter_.Reset();
  rightFilter_.Reset();
}

void QiroDevManager::Publish(const SettingsSnapshot* snapshot) {
  lossLimitMs_.store(snapshot->settings.trackingLossMs, std::memory_order_relaxed);
  published_.store(snapshot, std::memory_order_release);
}

void QiroDevManager::TakeUpSettings(const SettingsSnapshot* next) {
  const SettingsSnapshot* previous = inForce_.load(std::memory_order_relaxed);
  const Settings& was = previous->settings;
  const Settings& now = next->settings;
  QIROTrackedDevice* controllers[2] = {provider_->left.load(std::memory_order_acquire),
                                       provider_->right.load(std::memory_order_acquire)};
  if (was.swapHands != now.swapHands) {
    // Nothing stays pressed across the change-over: each controller lets go
    // before the other hand's record drives it. The gates forget, so that
    // the next frame reaches both controllers.
    for (QIROTrackedDevice* controller : controllers) {
      if (controller != nullptr) {
        controller->ReleaseHeld();
      }
    }
    for (int i = 0; i < 3; ++i) {
      lastLeftAngularVelocity_[i] = std::nanf("");
      lastRightAngularVelocity_[i] = std::nanf("");
    }
    leftFilter_.Reset();
    rightFilter_.Reset();
  }
  const HandOffsets* wasHands[2] = {&was.left, &was.right};
  const HandOffsets* nowHands[2] = {&now.left, &now.right};
  PoseFilter* filters[2] = {&leftFilter_, &rightFilter_};
  const bool smoothingChanged =
      was.smoothing.minCutoffHz != now.smoothing.minCutoffHz ||
      was.smoothing.beta != now.smoothing.beta ||
      was.smoothing.derivativeCutoffHz != now.smoothing.derivativeCutoffHz;
  for (int hand = 0; hand < 2; ++hand) {
    if (wasHands[hand]->enabled && !nowHands[hand]->enabled && controllers[hand] != nullptr) {
      controllers[hand]->SwitchOff();
    }
    if (wasHands[hand]->enabled != nowHands[hand]->enabled ||
        wasHands[hand]->smoothing != nowHands[hand]->smoothing || smoothingChanged) {
      filters[hand]->Reset();
    }
  }
  inForce_.store(next, std::memory_order_relaxed);
}

void QiroDevManager::OnTrackingFrame(const TrackingFrame* frame) {
  if (frame == nullptr) {
    return;
  }
  const int64_t now = Now();
  ClaimHeld claim(claim_);
  // One load per frame: the whole frame is served with these settings.
  const SettingsSnapshot* settings = published_.load(std::memory_order_acquire);
  if (settings != inForce_.load(std::memory_order_relaxed)) {
    TakeUpSettings(settings);
  }
  // The frame stays the runtime's: each hand's values are read from it once,
  // into the update that is handed over.
  if (frame->turnAround != 0) {
    if (!turned_) {
      // A head that is no position gives no centre: the turn waits for a
      // frame with one, and until then no hand is handed over.
      float head[3] = {frame->headPosition[0], frame->headPosition[1], frame->headPosition[2]};
      float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      if (CheckPose(head, unit) != PoseVerdict::kAccepted) {
        return;
      }
      turnCentre_[0] = head[0];
      turnCentre_[1] = head[1];
      turnCentre_[2] = head[2];
      turned_ = true;
    }
  } else {
    turned_ = false;
  }

  // The kit's records in their order; each goes to the controller the user
  // holds it as. The gate stays with the kit's record.
  const int left = settings->settings.swapHands ? 1 : 0;
  QIROTrackedDevice* const controllers[2] = {provider_->left.load(std::memory_order_acquire),
                                             provider_->right.load(std::memory_order_acquire)};
  HandOver(left, controllers[left], frame->left, frame->leftVelocity, frame->leftAngularVelocity,
           lastLeftAngularVelocity_, *settings, now);
  HandOver(1 - left, controllers[1 - left], frame->right, frame->rightVelocity,
           frame->rightAngularVelocity, lastRightAngularVelocity_, *settings, now);
}

void QiroDevManager::CheckTracking() {
  // Settings published while no frame comes (a switch-off, a swap) still
  // apply: the check takes them up when no frame holds the claim.
  const SettingsSnapshot* pending = published_.load(std::memory_order_acquire);
  if (pending != inForce_.load(std::memory_order_relaxed) && claim_.TryTake()) {
    pending = published_.load(std::memory_order_acquire);
    if (pending != inForce_.load(std::memory_order_relaxed)) {
      TakeUpSettings(pending);
    }
    claim_.Give();
  }
  const int64_t limit = lossLimitMs_.load(std::memory_order_relaxed);
  if (limit == 0) {
    return;  // the user turned the loss stages off: controllers stay as their last frame left them
  }
  const auto silent = [this, limit](int side) {
    const int64_t last = lastGoodFrameMs_[side].load(std::memory_order_relaxed);
    return last != kNoFrameYet && Now() - last > limit;
  };
  if (!silent(0) && !silent(1)) {
    return;
  }
  // A frame holding the claim is a sign of life: it writes the records.
  if (!claim_.TryTake()) {
    return;
  }
  for (int side = 0; side < 2; ++side) {
    QIROTrackedDevice* controller =
        (side == 0 ? provider_->left : provider_->right).load(std::memory_order_acquire);
    if (controller != nullptr && silent(side)) {
      controller->ReportTrackingLost();
    }
  }
  claim_.Give();
}

void QiroDevManager::WaitForWriters() { ClaimHeld claim(claim_); }

// Most frames end here for a hand (a still controller repeats its angular
// velocity): what they cost is kept to the gate, the pose check and one store.
inline void QiroDevManager::HandOver(int side, QIROTrackedDevice* controller,
                                     const QiroControllerRecord& record, const float velocity[3],
                                     const float angularVelocity[3], float lastAngularVelocity[3],
                                     const SettingsSnapshot& settings, int64_t now) {
  const HandOffsets& options = side == 0 ? settings.settings.left : settings.settings.right;
  if (controller == nullptr || !options.enabled) {
    return;  // a hand switched off gets nothing; the kit's record is passed over
  }
  // A lost or switched-off controller takes the first frame after, whatever
  // its angular velocity: that frame brings it back. A NaN never compares
  // equal, so it always counts as a change.
  const bool changed = !(angularVelocity[0] == lastAngularVelocity[0] &&
                         angularVelocity[1] == lastAngularVelocity[1] &&
                         angularVelocity[2] == lastAngularVelocity[2]) ||
                       controller->Suspended();

  ControllerUpdate update;
  update.position[0] = record.position[0];
  update.position[1] = record.position[1];
  update.position[2] = record.position[2];
  Quaternion<float> rotation = FromXyzw(record.rotation);
  if (turned_) {
    // Mirrored through the vertical axis through the centre, turned half
    // round it.
    update.position[0] = 2.0f * turnCentre_[0] - update.position[0];
    update.position[2] = 2.0f * turnCentre_[2] - update.position[2];
    rotation = Multiply(turnRotation_, rotation);
  }
  StoreWxyz(rotation, update.rotation);
  ApplyHandAdjustment(side == 0 ? settings.left : settings.right, update.position, update.rotation);
  // Only a pose that is one reaches the host, and only such a frame keeps
  // the controller tracked; one that is not leaves the last good pose.
  if (CheckPose(update.position, update.rotation) != PoseVerdict::kAccepted) {
    return;
  }
  lastGoodFrameMs_[side].store(now, std::memory_order_relaxed);
  if (changed) {
    Deliver(controller, update, record, velocity, angularVelocity, lastAngularVelocity,
            options.smoothing ? (side == 0 ? &leftFilter_ : &rightFilter_) : nullptr,
            settings.smoothing);
  }
}

void QiroDevManager::Deliver(QIROTrackedDevice* controller, ControllerUpdate& update,
                             const QiroControllerRecord& record, const float velocity[3],
                             const float angularVelocity[3], float lastAngularVelocity[3],
                             PoseFilter* filter, const SmoothingCoefficients& smoothing) const {
  if (filter != nullptr) {
    if (controller->Suspended()) {
      filter->Reset();  // back after a gap: no smoothing toward where it was
    }
    filter->Apply(smoothing, update.position, update.rotation);
  }
  update.pad[0] = record.pad[0];
  update.pad[1] = record.pad[1];
  update.buttons = record.buttons;
  update.padTouched = record.padTouched;
  for (int i = 0; i < 3; ++i) {
    update.velocity[i] = velocity[i];
    update.angularVelocity[i] = angularVelocity[i];
    lastAngularVelocity[i] = angularVelocity[i];
  }
  if (turned_) {
    update.velocity[0] = -update.velocity[0];
    update.velocity[2] = -update.velocity[2];
  }
  if (!AllFinite(update.velocity, update.angularVelocity)) {
    ZeroIfNotFinite(update.velocity);
    ZeroIfNotFinite(update.angularVelocity);
  }
  controller->ApplyControllerUpdate(update);
}

}  // namespace qiro
