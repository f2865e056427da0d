#include "bridge.h"

#include <cmath>
#include <cstring>

#include "platform.h"

namespace qiro {
namespace {

std::atomic<TrackingClock> g_clock{&platform::MonotonicMilliseconds};

int64_t Now() { return g_clock.load(std::memory_order_relaxed)(); }

ControllerUpdate UpdateFrom(const QiroControllerRecord& hand, const float velocity[3],
                            const float angularVelocity[3]) {
  ControllerUpdate update{};
  for (int i = 0; i < 3; ++i) {
    update.position[i] = hand.position[i];
    update.velocity[i] = velocity[i];
    update.angularVelocity[i] = angularVelocity[i];
  }
  // The frame stores x, y, z, w; updates carry the scalar first.
  update.rotation[0] = hand.rotation[3];
  update.rotation[1] = hand.rotation[0];
  update.rotation[2] = hand.rotation[1];
  update.rotation[3] = hand.rotation[2];
  update.pad[0] = hand.pad[0];
  update.pad[1] = hand.pad[1];
  update.buttons = hand.buttons;
  update.padTouched = hand.padTouched;
  return update;
}

}  // namespace

TrackingClock SetTrackingClock(TrackingClock clock) {
  return g_clock.exchange(clock != nullptr ? clock : &platform::MonotonicMilliseconds);
}

QiroDevManager::QiroDevManager(const ControllerSlots* controllers) : provider_(controllers) {}

void QiroDevManager::Configure(const SettingsSnapshot* snapshot) {
  std::lock_guard<std::mutex> claim(claim_);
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

void QiroDevManager::OnTrackingFrame(const TrackingFrame* incoming) {
  if (incoming == nullptr) {
    return;
  }
  // Every frame from the kit counts as a sign of life, also one the hand-over
  // gate passes over (a controller lying still repeats its angular velocity).
  lastFrameMs_.store(Now(), std::memory_order_relaxed);
  std::lock_guard<std::mutex> claim(claim_);
  std::memcpy(&frame_, incoming, sizeof frame_);  // the frame stays the runtime's
  // One load per frame: the whole frame is served with these settings.
  const SettingsSnapshot* settings = published_.load(std::memory_order_acquire);
  if (settings != inForce_.load(std::memory_order_relaxed)) {
    TakeUpSettings(settings);
  }

  if (frame_.turnAround != 0) {
    if (!turned_) {
      turnCentre_[0] = frame_.headPosition[0];
      turnCentre_[1] = frame_.headPosition[1];
      turnCentre_[2] = frame_.headPosition[2];
      turned_ = true;
    }
  } else {
    turned_ = false;
  }
  if (turned_) {
    TurnAround(frame_.left, frame_.leftVelocity);
    TurnAround(frame_.right, frame_.rightVelocity);
  }

  ControllerUpdate left = UpdateFrom(frame_.left, frame_.leftVelocity, frame_.leftAngularVelocity);
  ControllerUpdate right =
      UpdateFrom(frame_.right, frame_.rightVelocity, frame_.rightAngularVelocity);
  // The kit's records in their order; each goes to the controller the user
  // holds it as. The gate stays with the kit's record.
  QIROTrackedDevice* leftController = provider_->left.load(std::memory_order_acquire);
  QIROTrackedDevice* rightController = provider_->right.load(std::memory_order_acquire);
  const HostHand leftHand{&settings->left, &settings->settings.left, &leftFilter_};
  const HostHand rightHand{&settings->right, &settings->settings.right, &rightFilter_};
  const SmoothingCoefficients& smoothing = settings->smoothing;
  if (settings->settings.swapHands) {
    HandOver(rightController, left, rightHand, smoothing, lastLeftAngularVelocity_);
    HandOver(leftController, right, leftHand, smoothing, lastRightAngularVelocity_);
  } else {
    HandOver(leftController, left, leftHand, smoothing, lastLeftAngularVelocity_);
    HandOver(rightController, right, rightHand, smoothing, lastRightAngularVelocity_);
  }
}

void QiroDevManager::CheckTracking() {
  // Settings published while no frame comes (a switch-off, a swap) still
  // apply: the check takes them up when no frame holds the claim.
  const SettingsSnapshot* pending = published_.load(std::memory_order_acquire);
  if (pending != inForce_.load(std::memory_order_relaxed)) {
    std::unique_lock<std::mutex> claim(claim_, std::try_to_lock);
    if (claim.owns_lock()) {
      pending = published_.load(std::memory_order_acquire);
      if (pending != inForce_.load(std::memory_order_relaxed)) {
        TakeUpSettings(pending);
      }
    }
  }
  const int64_t limit = lossLimitMs_.load(std::memory_order_relaxed);
  if (limit == 0) {
    return;  // the user turned the loss stages off: controllers stay as their last frame left them
  }
  const auto silent = [this, limit] {
    const int64_t last = lastFrameMs_.load(std::memory_order_relaxed);
    return last != kNoFrameYet && Now() - last > limit;
  };
  if (!silent()) {
    return;
  }
  std::unique_lock<std::mutex> claim(claim_, std::try_to_lock);
  // A frame holding the claim is a sign of life: it writes the records.
  if (!claim.owns_lock() || !silent()) {
    return;
  }
  for (QIROTrackedDevice* controller : {provider_->left.load(std::memory_order_acquire),
                                        provider_->right.load(std::memory_order_acquire)}) {
    if (controller != nullptr) {
      controller->ReportTrackingLost();
    }
  }
}

void QiroDevManager::WaitForWriters() { std::lock_guard<std::mutex> claim(claim_); }

void QiroDevManager::TurnAround(QiroControllerRecord& hand, float velocity[3]) const {
  const float cx = turnCentre_[0];
  const float cz = turnCentre_[2];
  hand.position[0] = 2.0f * cx - hand.position[0];
  hand.position[2] = 2.0f * cz - hand.position[2];

  // Hamilton product turnRotation ⊗ rotation, both stored x, y, z, w.
  const float qx = turnRotation_[0], qy = turnRotation_[1], qz = turnRotation_[2],
              qw = turnRotation_[3];
  const float px = hand.rotation[0], py = hand.rotation[1], pz = hand.rotation[2],
              pw = hand.rotation[3];
  hand.rotation[0] = qw * px + qx * pw + qy * pz - qz * py;
  hand.rotation[1] = qw * py - qx * pz + qy * pw + qz * px;
  hand.rotation[2] = qw * pz + qx * py - qy * px + qz * pw;
  hand.rotation[3] = qw * pw - qx * px - qy * py - qz * pz;

  velocity[0] = -velocity[0];
  velocity[2] = -velocity[2];
}

void QiroDevManager::HandOver(QIROTrackedDevice* controller, ControllerUpdate& update,
                              const HostHand& hand, const SmoothingCoefficients& smoothing,
                              float lastAngularVelocity[3]) {
  if (controller == nullptr || !hand.options->enabled) {
    return;  // a hand switched off gets nothing; the kit's record is passed over
  }
  // A lost or switched-off controller takes the first frame after, whatever
  // its angular velocity: that frame brings it back.
  const bool suspended = controller->Suspended();
  if (update.angularVelocity[0] == lastAngularVelocity[0] &&
      update.angularVelocity[1] == lastAngularVelocity[1] &&
      update.angularVelocity[2] == lastAngularVelocity[2] && !suspended) {
    return;
  }
  ApplyHandAdjustment(*hand.adjustment, update);
  if (hand.options->smoothing) {
    if (suspended) {
      hand.filter->Reset();  // back after a gap: no smoothing toward where it was
    }
    hand.filter->Apply(smoothing, update.position, update.rotation);
  }
  controller->ApplyControllerUpdate(update);
  for (int i = 0; i < 3; ++i) {
    lastAngularVelocity[i] = update.angularVelocity[i];
  }
}

}  // namespace qiro
