// The listener on the tracking runtime: turns each tracking frame into one
// update per hand and hands it to that hand's controller.
#pragma once

#include "controller.h"
#include "controller_slots.h"
#include "hand_adjustment.h"
#include "qiro_runtime.h"

namespace qiro {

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
  // controller and each controller's offsets. Host thread, at Init, before
  // the listener is registered (no frame is delivered meanwhile).
  void Configure(const Settings& settings);

  // Runs on the tracking runtime's thread, one frame at a time.
  void OnTrackingFrame(const TrackingFrame* frame) override;

 private:
  void TurnAround(QiroControllerRecord& hand, float velocity[3]) const;
  void HandOver(QIROTrackedDevice* controller, ControllerUpdate& update,
                const HandAdjustment& adjustment, float lastAngularVelocity[3]);

  const ControllerSlots* provider_;
  const float turnRotation_[4] = {0.0f, 1.0f, 0.0f, 0.0f};  // x, y, z, w: half turn about Y
  TrackingFrame frame_{};
  bool turned_ = false;
  float turnCentre_[3] = {0.0f, 0.0f, 0.0f};
  float lastLeftAngularVelocity_[3] = {0.0f, 0.0f, 0.0f};
  float lastRightAngularVelocity_[3] = {0.0f, 0.0f, 0.0f};
  // From the settings: the kit's left record drives the right controller
  // (and the other way round), and each controller's offsets.
  bool swapHands_ = false;
  HandAdjustment leftAdjustment_;
  HandAdjustment rightAdjustment_;
};

}  // namespace qiro
