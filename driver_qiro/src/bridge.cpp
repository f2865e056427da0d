#include "bridge.h"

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

void QiroDevManager::OnTrackingFrame(const TrackingFrame* incoming) {
  if (incoming == nullptr) {
    return;
  }
  // Every frame from the kit counts as a sign of life, also one the hand-over
  // gate passes over (a controller lying still repeats its angular velocity).
  lastFrameMs_.store(Now(), std::memory_order_relaxed);
  std::lock_guard<std::mutex> claim(claim_);
  std::memcpy(&frame_, incoming, sizeof frame_);  // the frame stays the runtime's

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

  const ControllerUpdate left =
      UpdateFrom(frame_.left, frame_.leftVelocity, frame_.leftAngularVelocity);
  const ControllerUpdate right =
      UpdateFrom(frame_.right, frame_.rightVelocity, frame_.rightAngularVelocity);
  HandOver(provider_->left.load(std::memory_order_acquire), left, lastLeftAngularVelocity_);
  HandOver(provider_->right.load(std::memory_order_acquire), right, lastRightAngularVelocity_);
}

void QiroDevManager::CheckTracking() {
  const auto silent = [this] {
    const int64_t last = lastFrameMs_.load(std::memory_order_relaxed);
    return last != kNoFrameYet && Now() - last > kTrackingLossLimitMs;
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

void QiroDevManager::HandOver(QIROTrackedDevice* controller, const ControllerUpdate& update,
                              float lastAngularVelocity[3]) {
  if (controller == nullptr) {
    return;
  }
  // A lost controller takes the first frame after the loss, whatever its
  // angular velocity: that frame brings it back.
  if (update.angularVelocity[0] == lastAngularVelocity[0] &&
      update.angularVelocity[1] == lastAngularVelocity[1] &&
      update.angularVelocity[2] == lastAngularVelocity[2] && !controller->TrackingLost()) {
    return;
  }
  controller->ApplyControllerUpdate(update);
  for (int i = 0; i < 3; ++i) {
    lastAngularVelocity[i] = update.angularVelocity[i];
  }
}

}  // namespace qiro
