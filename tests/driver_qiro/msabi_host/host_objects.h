// The host's side, compiled in the host's ABI: a driver context and every
// host interface as real objects with their own tables, recording each call
// the driver makes (and each call the driver makes into the stand-in
// runtime, through its observer) in order. The objects live in one block
// with guard words between them, so that a driver call that writes past a
// record or over a table pointer is seen.
#pragma once

#include <cstdint>

#include "qiro_standin.h"
#include "vr_driver_interfaces.h"

namespace msabi {

enum class CallKind : int32_t {
  kGetInterface,
  kAnnounce,
  kPose,
  kPressed,
  kReleased,
  kTouched,
  kUntouched,
  kAxis,
  kHostReserved,  // a reserved host slot: the driver never calls one
  kWriteProperty,
  kContainerOf,
  kLog,
  kRuntime,  // one of the six runtime functions; number: QiroStandinCallKind
};

struct HostCall {
  CallKind kind;
  uint32_t objectId;
  uint32_t number;     // button, axis, pose size, device class, property
  uint32_t tag;        // property type tag; runtime call: hand
  uint64_t container;  // property container
  uint64_t value;      // property value (int32 or uint64); runtime call: strength
  double time;         // button time offset
  float axis[2];
  const void* device;  // announced device
  char text[96];       // serial, log line, interface version, text property
};

constexpr uint64_t kContainerBase = 0x7E57000000000000ull;  // | object id
constexpr int kMaxCalls = 512;

class Context final : public vr::IVRDriverContext {
 public:
  void* GetGenericInterface(const char* version, int32_t* error) override;
};

class ServerHost final : public vr::IVRServerDriverHost {
 public:
  bool AnnounceDevice(const char* serialNumber, int32_t deviceClass,
                      vr::ITrackedDeviceServerDriver* device) override;
  void PoseChanged(uint32_t objectId, const vr::PoseRecord* pose, uint32_t poseSize) override;
  void Reserved2() override;
  void ButtonPressed(uint32_t objectId, uint32_t button, double timeOffset) override;
  void ButtonReleased(uint32_t objectId, uint32_t button, double timeOffset) override;
  void ButtonTouched(uint32_t objectId, uint32_t button, double timeOffset) override;
  void ButtonUntouched(uint32_t objectId, uint32_t button, double timeOffset) override;
  void AxisChanged(uint32_t objectId, uint32_t axis, const vr::AxisRecord* value) override;
};

class Properties final : public vr::IVRProperties {
 public:
  int32_t Reserved0() override;
  int32_t WriteProperties(uint64_t container, vr::PropertyWriteRecord* records,
                          uint32_t count) override;
  int32_t Reserved2() override;
  uint64_t ContainerOf(uint32_t objectId) override;
};

class DriverLog final : public vr::IVRDriverLog {
 public:
  void Log(const char* message) override;
};

class WatchdogHost final : public vr::IVRWatchdogHost {
 public:
  void WakeUp() override;
};

class Settings final : public vr::IVRSettings {
 public:
  void Reserved0() override;
};

// Sets up the objects (placement new: no start-up code runs in this program)
// and notes their table pointers. Call once, first.
void CreateHost();
vr::IVRDriverContext* HostContext();

// True while every host object has its table pointer and every guard word
// is whole; otherwise false with the damage described.
bool HostIntact(char* detail, int capacity);

// The recorded calls. Clear before a step, read after it (the driver calls
// back on its tracking thread only inside a pushed frame, which the push
// waits for).
void ClearCalls();
int CallCount();
const HostCall& CallAt(int index);
// Calls of one kind, in order, into `out` (at most `capacity`); their number.
int CallsOf(CallKind kind, const HostCall** out, int capacity);

// The last pose each object id (1 or 2) received through PoseChanged.
const vr::PoseRecord& LastPose(uint32_t objectId);

// Watchdog wake-ups so far, and an event set on each.
uint32_t WakeUps();
void* WakeUpEvent();

// The stand-in runtime's observer: records the six functions' calls.
void ObserveRuntimeCall(void* context, const QiroStandinCall* call);

}  // namespace msabi
