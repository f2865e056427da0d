/*
 * Implements one hand controller for the host. When activated it writes the controller's fixed
 * properties; after that, each update from the records' writer becomes button, touch and axis
 * events plus a new pose. The writer builds the working records (inputState_, pose_) and copies
 * each finished one into a published record, which the host's threads read through CurrentPose and
 * CurrentInputState. objectId_ gates everything: before OnActivate stores an id, and again after
 * OnDeactivate, updates, releases, switch-offs and loss reports return at once. ReleaseHeld and
 * ReportTrackingLost pass an all-zero update through UpdateInputState, so letting go sends the
 * same events as the kit's own release.
 */
#include "controller.h"

#include <cstring>

#include "host_context.h"
#include "qiro_runtime.h"
#include "text_compare.h"

namespace qiro {
namespace {

// SetStringProperty's result when it writes nothing: no text was given, or there is no properties
// interface at that moment.
constexpr int32_t kPropertyErrorNoText = 11;

// The kit's button bits (TrackingFrame, ControllerUpdate::buttons) and the
// host button each one is.
struct ButtonMapping {
  int32_t kitBit;
  uint32_t hostButton;
};
// One table serves both the supported-button mask and the mapping of kit bits in UpdateInputState,
// so adding a row changes both; every host button must be below 64, because it becomes a shift of
// a 64-bit one.
constexpr ButtonMapping kButtonMap[] = {
    {kQiroButtonPadClick, vr::kButtonTrackPad},
    {kQiroButtonTrigger, vr::kButtonTrigger},
    {kQiroButtonApplicationMenu, vr::kButtonApplicationMenu},
    {kQiroButtonSystem, vr::kButtonSystem},
    {kQiroButtonGrip, vr::kButtonGrip},
};

// Evaluated at compile time for the supported-buttons property: one bit per row of kButtonMap, at
// that row's host button position.
constexpr uint64_t SupportedButtons() {
  uint64_t mask = 0;
  for (const ButtonMapping& mapping : kButtonMap) {
    mask |= uint64_t{1} << mapping.hostButton;
  }
  return mask;
}

// Where a property's value comes from.
enum class PropertySource {
  kSerialNumber,     // the controller's serial number
  kRenderModelName,  // the controller's render model
  kText,             // `text`
  kInt32,            // `number`, as int32
  kUint64,           // `number`, as uint64
};

// One row of kControllerProperties; only the field that `source` names is read, and the others
// stay null or zero.
struct ControllerProperty {
  int32_t property;
  PropertySource source;
  const char* text;
  uint64_t number;
};

// The properties OnActivate writes, in this order, one write each.
constexpr ControllerProperty kControllerProperties[] = {
    {vr::kPropSerialNumber, PropertySource::kSerialNumber, nullptr, 0},
    {vr::kPropModelNumber, PropertySource::kText, "QIROVR", 0},
    {vr::kPropRenderModelName, PropertySource::kRenderModelName, nullptr, 0},
    {vr::kPropAttachedDeviceId, PropertySource::kSerialNumber, nullptr, 0},
    {vr::kPropManufacturerName, PropertySource::kText, "Controller", 0},
    {vr::kPropAxis0Type, PropertySource::kInt32, nullptr, vr::kAxisTypeTrackPad},
    {vr::kPropAxis1Type, PropertySource::kInt32, nullptr, vr::kAxisTypeTrigger},
    {vr::kPropInputProfilePath, PropertySource::kText, "{qiro}/input/controller_profile.json", 0},
    {vr::kPropSupportedButtons, PropertySource::kUint64, nullptr, SupportedButtons()},
};

// The server host's button events.
enum class ButtonEvent { kPressed, kReleased, kTouched, kUntouched };

// Copies at most kCapacity - 1 characters and always ends the text with a terminator, which
// strncpy leaves out when the source reaches the limit; a null text becomes empty. Example: a
// 70-character serial keeps its first 63 characters.
void CopyText(ControllerText& target, const char* text) {
  std::strncpy(target.text, text != nullptr ? text : "", ControllerText::kCapacity - 1);
  target.text[ControllerText::kCapacity - 1] = '\0';
}

// Writes one fixed-size value with type `tag`; unlike SetStringProperty, it reports nothing back
// about the host's error result.
void WriteProperty(uint64_t container, int32_t property, uint32_t tag, const void* value,
                   uint32_t size) {
  vr::IVRProperties* properties = HostInterfaces::Properties();
  if (properties == nullptr) {
    return;  // the host took its properties interface away: nothing to write to
  }
  vr::PropertyWriteRecord record{};
  record.property = property;
  record.writeKind = vr::kPropertyWriteSet;
  record.value = value;
  record.valueSize = size;
  record.typeTag = tag;
  properties->WriteProperties(container, &record, 1);
}

// Decides whether AxisChanged is sent: a NaN pad value always counts as changed, so it is sent
// again on every update.
bool SameFloat(float a, float b) { return a == b; }  // NaN never equals

// Sends one `event` per set bit of `mask`, using the bit's index as the host button. Example: mask
// 0b101 sends for buttons 0 and 2.
void SendButtonEvents(ButtonEvent event, uint32_t id, uint64_t mask) {
  // Only up to the highest set bit: most frames change no button, and
  // walking all 64 bits four times per hand was most of a frame's cost.
  for (uint32_t button = 0; mask != 0; ++button, mask >>= 1) {
    if ((mask & 1u) == 0) {
      continue;
    }
    // The host is fetched again for each set bit, so if the interface goes away during the loop,
    // only the remaining events are dropped.
    vr::IVRServerDriverHost* host = HostInterfaces::ServerHost();
    if (host == nullptr) {
      continue;  // no server host at this moment: the event has nowhere to go
    }
    switch (event) {
      case ButtonEvent::kPressed: host->ButtonPressed(id, button, 0.0); break;
      case ButtonEvent::kReleased: host->ButtonReleased(id, button, 0.0); break;
      case ButtonEvent::kTouched: host->ButtonTouched(id, button, 0.0); break;
      case ButtonEvent::kUntouched: host->ButtonUntouched(id, button, 0.0); break;
    }
  }
}

}  // namespace

// The pose every controller starts from; all other fields are value-initialised to zero, including
// poseValid and connected. The float literals are widened to double, so each stored value is the
// nearest float to the decimal, not the decimal itself.
vr::PoseRecord InitialPose() {
  vr::PoseRecord pose{};
  pose.timeOffset = static_cast<double>(-0.003f);
  pose.worldFromDriverRotation[0] = 1.0;
  pose.driverFromHeadRotation[0] = 1.0;
  pose.driverFromHeadTranslation[1] = static_cast<double>(0.007f);
  pose.driverFromHeadTranslation[2] = static_cast<double>(-0.073f);
  return pose;
}

// The published records are built from inputState_ and pose_, which are declared before them and
// so are already initialised; the host can read this first pose before any update arrives. Pulses
// go to the role's own hand until SetHaptics changes that.
QIROTrackedDevice::QIROTrackedDevice(const char* serial, int32_t handRole)
    : inputState_{},
      pose_(InitialPose()),
      publishedInputState_(inputState_),
      publishedPose_(pose_),
      serialNumber_{},
      renderModelName_{},
      role_(handRole),
      hapticHand_(handRole) {
  CopyText(serialNumber_, serial);
  CopyText(renderModelName_, "vr_controller_vive_1_5");
}

ControllerText QIROTrackedDevice::SerialNumber() const { return serialNumber_; }

// The id is stored first, with release, so an update may start applying while the properties are
// still being written. The container is looked up again when the properties interface is present;
// otherwise the last stored one is reused. No write's outcome is checked, and the result is always
// 0.
int32_t QIROTrackedDevice::OnActivate(uint32_t id) {
  objectId_.store(id, std::memory_order_release);
  uint64_t container = propertyContainer_.load(std::memory_order_relaxed);
  if (vr::IVRProperties* properties = HostInterfaces::Properties()) {
    container = properties->ContainerOf(id);
    propertyContainer_.store(container, std::memory_order_relaxed);
  }

  for (const ControllerProperty& entry : kControllerProperties) {
    switch (entry.source) {
      case PropertySource::kSerialNumber: {
        // SerialNumber returns a copy; keeping it in a local means `.text` points to storage that
        // lasts through the write.
        const ControllerText serial = SerialNumber();
        SetStringProperty(container, entry.property, serial.text);
        break;
      }
      case PropertySource::kRenderModelName:
        SetStringProperty(container, entry.property, renderModelName_.text);
        break;
      case PropertySource::kText: SetStringProperty(container, entry.property, entry.text); break;
      case PropertySource::kInt32: {
        // The table stores every number as uint64; axis types are narrowed back to int32 to match
        // their tag.
        const int32_t value = static_cast<int32_t>(entry.number);
        WriteProperty(container, entry.property, vr::kPropertyTagInt32, &value, sizeof value);
        break;
      }
      case PropertySource::kUint64: {
        const uint64_t value = entry.number;
        WriteProperty(container, entry.property, vr::kPropertyTagUint64, &value, sizeof value);
        break;
      }
    }
  }
  return 0;
}

// Only the id is cleared; the records keep their last values, and the next activation continues
// from them.
void QIROTrackedDevice::OnDeactivate() {
  objectId_.store(kInactiveObjectId, std::memory_order_release);
}

// Hands out only the controller component, matched on its version text ignoring ASCII case; any
// other version gets null.
void* QIROTrackedDevice::FindComponent(const char* version) {
  if (version == nullptr) {
    return nullptr;
  }
  if (!os::EqualIgnoringAsciiCase(version, vr::kControllerComponentVersion)) {
    return nullptr;
  }
  return static_cast<vr::IVRControllerComponent*>(this);
}

// Answers every request with an empty text whenever there is room for the terminator.
void QIROTrackedDevice::HandleDebugRequest(const char*, char* response, uint32_t responseSize) {
  if (response != nullptr && responseSize >= 1) {
    response[0] = '\0';
  }
}

// Called from the host's threads: they read the last published copy, never the pose_ that the
// writer may be changing.
VR_RECORD_SLOT(vr::PoseRecord, QIROTrackedDevice::CurrentPose) {
  VR_RECORD_RESULT(publishedPose_.Read());
}

VR_RECORD_SLOT(vr::InputStateRecord, QIROTrackedDevice::CurrentInputState) {
  VR_RECORD_RESULT(publishedInputState_.Read());
}

// Strength rises one step per 40 microseconds, capped: 0 to 1999 microseconds give 50 to 99, and
// 2000 or more give 100. Example: 1200 microseconds is 30 steps, strength 80. The axis argument is
// ignored.
bool QIROTrackedDevice::PulseHaptics(uint32_t, uint16_t durationMicroseconds) {
  const int32_t steps = durationMicroseconds / 40;
  const int32_t strength = 50 + (steps < 50 ? steps : 50);
  const int32_t hand = hapticHand_.load(std::memory_order_relaxed);
  // SetHaptics stores 0 when pulses are off, and then nothing is sent.
  if (hand == kQiroHandLeft || hand == kQiroHandRight) {
    set_Qiro_TriggerHapticPulse(hand, strength);
  }
  return true;  // also when the settings turn haptics off: the host did nothing wrong
}

// Relaxed ordering is enough: the value stands alone, and PulseHaptics only needs a recent one.
void QIROTrackedDevice::SetHaptics(int32_t kitHand, bool enabled) {
  hapticHand_.store(enabled ? kitHand : 0, std::memory_order_relaxed);
}

int32_t QIROTrackedDevice::SetStringProperty(uint64_t container, int32_t property,
                                             const char* text) {
  if (text == nullptr) {
    return kPropertyErrorNoText;
  }
  vr::IVRProperties* properties = HostInterfaces::Properties();
  if (properties == nullptr) {
    return kPropertyErrorNoText;  // nowhere to write; the caller ignores it
  }
  vr::PropertyWriteRecord record{};
  record.property = property;
  record.writeKind = vr::kPropertyWriteSet;
  record.value = text;
  record.valueSize = static_cast<uint32_t>(std::strlen(text) + 1);
  record.typeTag = vr::kPropertyTagText;
  properties->WriteProperties(container, &record, 1);
  return record.errorResult;
}

// Input events go out before the pose. The host's z axis is the kit's mirrored: position z is
// negated, and so are the update's w and z, giving (-w, x, y, -z), the same rotation as (w, -x,
// -y, z).
void QIROTrackedDevice::ApplyControllerUpdate(const ControllerUpdate& update) {
  // Read once, so that one update goes wholly to one activation.
  const uint32_t id = objectId_.load(std::memory_order_acquire);
  if (id == kInactiveObjectId) {
    return;
  }
  UpdateInputState(update, id);

  // Every update sets the result to running-ok, so a switched-off controller also comes back with
  // its first update.
  pose_.trackingResult = vr::kTrackingResultRunningOk;
  pose_.poseValid = 1;
  pose_.connected = 1;
  pose_.position[0] = update.position[0];
  pose_.position[1] = update.position[1];
  pose_.position[2] = -static_cast<double>(update.position[2]);
  pose_.rotation[0] = -static_cast<double>(update.rotation[0]);
  pose_.rotation[1] = update.rotation[1];
  pose_.rotation[2] = update.rotation[2];
  pose_.rotation[3] = -static_cast<double>(update.rotation[3]);
  for (int i = 0; i < 3; ++i) {
    pose_.velocity[i] = update.velocity[i];
    pose_.angularVelocity[i] = update.angularVelocity[i];
  }
  PublishPose(id);
}

// The published copy is written before the host is told; the host gets a separate local copy and
// never reads pose_ itself.
void QIROTrackedDevice::PublishPose(uint32_t id) {
  publishedPose_.Write(pose_);
  if (vr::IVRServerDriverHost* host = HostInterfaces::ServerHost()) {
    const vr::PoseRecord copy = pose_;
    host->PoseChanged(id, &copy, sizeof copy);
  }
}

void QIROTrackedDevice::ReleaseHeld() {
  const uint32_t id = objectId_.load(std::memory_order_acquire);
  if (id == kInactiveObjectId) {
    return;
  }
  // Checks exactly the fields that an all-zero update would change; axes[1].y is always written as
  // zero, so it is not checked.
  const vr::InputStateRecord& held = inputState_;
  if (held.pressedButtons == 0 && held.touchedButtons == 0 && held.axes[0].x == 0.0f &&
      held.axes[0].y == 0.0f && held.axes[1].x == 0.0f) {
    return;  // nothing held: no events, and the packet count stays
  }
  const ControllerUpdate idle{};
  UpdateInputState(idle, id);
}

// Does nothing when inactive or already switched off, so switching off twice sends nothing; a lost
// controller can still be switched off, and its result then becomes uninitialised.
void QIROTrackedDevice::SwitchOff() {
  const uint32_t id = objectId_.load(std::memory_order_acquire);
  if (id == kInactiveObjectId || pose_.trackingResult == vr::kTrackingResultUninitialized) {
    return;
  }
  ReleaseHeld();
  pose_.trackingResult = vr::kTrackingResultUninitialized;
  pose_.poseValid = 0;
  pose_.connected = 0;
  for (int i = 0; i < 3; ++i) {
    pose_.velocity[i] = 0.0;
    pose_.angularVelocity[i] = 0.0;
  }
  PublishPose(id);
}

void QIROTrackedDevice::ReportTrackingLost() {
  const uint32_t id = objectId_.load(std::memory_order_acquire);
  if (id == kInactiveObjectId || pose_.trackingResult != vr::kTrackingResultRunningOk) {
    return;  // not active, no frame yet, or already lost
  }
  // Nothing held: every pressed or touched button is let go, pad and trigger
  // rest at zero.
  const ControllerUpdate idle{};
  // The letting-go events reach the host before the out-of-range pose.
  UpdateInputState(idle, id);

  // Position and rotation keep their last values; because the result is no longer running-ok,
  // later calls return early until an update arrives.
  pose_.trackingResult = vr::kTrackingResultRunningOutOfRange;
  pose_.poseValid = 0;
  pose_.connected = 1;  // out of range is not disconnected
  for (int i = 0; i < 3; ++i) {
    pose_.velocity[i] = 0.0;
    pose_.angularVelocity[i] = 0.0;
  }
  PublishPose(id);
}

// Builds the next state from scratch, sends only its differences from the last one, then replaces
// and publishes it. The packet number advances on every call, even when nothing changed.
void QIROTrackedDevice::UpdateInputState(const ControllerUpdate& update, uint32_t id) {
  vr::InputStateRecord next{};
  next.packetNumber = inputState_.packetNumber + 1u;  // unsigned: wraps at 2^32

  const int32_t bits = update.buttons;
  uint64_t pressed = 0;
  for (const ButtonMapping& mapping : kButtonMap) {
    if ((bits & mapping.kitBit) != 0) {
      pressed |= uint64_t{1} << mapping.hostButton;
    }
  }
  next.pressedButtons = pressed;
  // A pressed button always counts as touched; the pad also counts as touched when padTouched is
  // non-zero without a click.
  next.touchedButtons = pressed | (update.padTouched != 0 ? uint64_t{1} << vr::kButtonTrackPad : 0);

  next.axes[0].x = update.pad[0];
  next.axes[0].y = update.pad[1];
  // The trigger axis is only 0 or 1, taken from the trigger bit; the update has no trigger value
  // of its own.
  next.axes[1].x = (bits & kQiroButtonTrigger) ? 1.0f : 0.0f;
  next.axes[1].y = 0.0f;

  const vr::InputStateRecord& old = inputState_;
  // The order is touched, pressed, released, untouched, so a new press is touched before pressed
  // and a let-go is released before untouched. Example: old pressed {trigger}, next pressed {}
  // gives one release, then one untouch, both for the trigger.
  SendButtonEvents(ButtonEvent::kTouched, id, next.touchedButtons & ~old.touchedButtons);
  SendButtonEvents(ButtonEvent::kPressed, id, next.pressedButtons & ~old.pressedButtons);
  SendButtonEvents(ButtonEvent::kReleased, id, old.pressedButtons & ~next.pressedButtons);
  SendButtonEvents(ButtonEvent::kUntouched, id, old.touchedButtons & ~next.touchedButtons);

  // Axis 0 is sent when either pad coordinate changes; axis 1 only when its x changes, since its y
  // is always zero.
  if (!SameFloat(next.axes[0].x, old.axes[0].x) || !SameFloat(next.axes[0].y, old.axes[0].y)) {
    if (vr::IVRServerDriverHost* host = HostInterfaces::ServerHost()) {
      host->AxisChanged(id, 0, &next.axes[0]);
    }
  }
  if (!SameFloat(next.axes[1].x, old.axes[1].x)) {
    if (vr::IVRServerDriverHost* host = HostInterfaces::ServerHost()) {
      host->AxisChanged(id, 1, &next.axes[1]);
    }
  }

  // Replaced only after every event has gone out, so all the comparisons above used the previous
  // state.
  inputState_ = next;
  publishedInputState_.Write(next);
}

}  // namespace qiro
