// One hand controller as the host sees it: a tracked device with a controller
// component as its second sub-object.
#pragma once

#include <atomic>
#include <cstdint>

#include "published_record.h"
#include "vr_driver_interfaces.h"

namespace qiro {

constexpr uint32_t kInactiveObjectId = 0xFFFFFFFFu;

// One hand's data as the tracking bridge hands it over. Quaternion scalar first.
struct ControllerUpdate {
  float position[3];
  float rotation[4];  // w, x, y, z
  float pad[2];
  int32_t buttons;  // tracking frame's bit numbering
  int32_t padTouched;
  float velocity[3];
  float angularVelocity[3];
};

// A copy of a controller text, held by value so that handing one out needs
// no allocation.
struct ControllerText {
  static constexpr unsigned kCapacity = 64;
  char text[kCapacity];
};

class QIROTrackedDevice final : public vr::ITrackedDeviceServerDriver,
                                public vr::IVRControllerComponent {
 public:
  // `role`: the hand it is, in the kit's numbering (kQiroHandLeft,
  // kQiroHandRight). Texts longer than ControllerText::kCapacity - 1 are cut.
  QIROTrackedDevice(const char* serialNumber, int32_t role);
  ~QIROTrackedDevice() = default;
  QIROTrackedDevice(const QIROTrackedDevice&) = delete;
  QIROTrackedDevice& operator=(const QIROTrackedDevice&) = delete;

  // ITrackedDeviceServerDriver_005
  int32_t OnActivate(uint32_t objectId) override;
  void OnDeactivate() override;
  void Reserved2() override {}
  void* FindComponent(const char* version) override;
  void HandleDebugRequest(const char* request, char* response, uint32_t responseSize) override;
  VR_RECORD_SLOT(vr::PoseRecord, CurrentPose) override;

  // IVRControllerComponent_001
  VR_RECORD_SLOT(vr::InputStateRecord, CurrentInputState) override;
  bool PulseHaptics(uint32_t axis, uint16_t durationMicroseconds) override;

  // A new copy of the serial number.
  ControllerText SerialNumber() const;
  int32_t Role() const { return role_; }

  // From the user's settings, at Init and at each change, on any thread:
  // the kit's hand that its haptic pulses go to (the hand whose record
  // drives it), and whether pulses go to the kit at all.
  void SetHaptics(int32_t kitHand, bool enabled);
  uint32_t ObjectId() const { return objectId_.load(std::memory_order_acquire); }

  // The records' writer only (the holder of the listener's claim, bridge.h).
  // Turns the update into events and a new pose; a lost controller is back.
  void ApplyControllerUpdate(const ControllerUpdate& update);
  // The kit stopped delivering: when active and tracked, releases what is
  // held (released and untouched events, axes back to zero) and hands the
  // host one pose out of range (result 201, not valid, still connected) at
  // the last position and rotation, without motion. Once per loss; a
  // controller that has had no frame yet stays as it is.
  void ReportTrackingLost();
  // Whether the last record written is the loss (writer only).
  bool TrackingLost() const { return pose_.trackingResult == vr::kTrackingResultRunningOutOfRange; }
  // The records' writer only. Lets go of every pressed or touched button and
  // puts pad and trigger at rest (release events first, then untouched, as
  // the kit's own letting go); nothing when nothing is held. The pose stays.
  void ReleaseHeld();
  // The records' writer only. The user switched this hand off: what it
  // holds is let go and the host gets one pose not connected (result
  // kTrackingResultUninitialized, not valid, connected 0, no motion) at the
  // last position. Its next update brings it back.
  void SwitchOff();
  // Switched off, or lost: the next frame brings it back (writer only).
  bool Suspended() const {
    return TrackingLost() || pose_.trackingResult == vr::kTrackingResultUninitialized;
  }

  // Writes one text property; 11 for an absent text, otherwise the error
  // code the host wrote back.
  static int32_t SetStringProperty(uint64_t container, int32_t property, const char* text);

 private:
  void UpdateInputState(const ControllerUpdate& update, uint32_t id);
  void PublishPose(uint32_t id);

  // The records as last built; touched only by the records' writer.
  vr::InputStateRecord inputState_;
  vr::PoseRecord pose_;
  // The records as the host's threads read them.
  PublishedRecord<vr::InputStateRecord> publishedInputState_;
  PublishedRecord<vr::PoseRecord> publishedPose_;

  std::atomic<uint32_t> objectId_{kInactiveObjectId};
  std::atomic<uint64_t> propertyContainer_{0};
  ControllerText serialNumber_;
  ControllerText renderModelName_;
  int32_t role_;
  // The kit hand that pulses go to; 0 when they go nowhere.
  std::atomic<int32_t> hapticHand_;
};

vr::PoseRecord InitialPose();

}  // namespace qiro
