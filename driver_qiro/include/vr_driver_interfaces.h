// The tables through which the VR runtime (the host) and a driver talk.
// Each table is named by a version text and its slots count from 0 in
// declaration order.
//
// Layout rules that keep these tables identical under Microsoft's compiler
// (the host's) and mingw's g++ (our cross build):
//  - no overloaded virtual methods and no virtual destructors (both are laid
//    out differently by the two compilers); destructors are protected and
//    non-virtual, since nobody deletes through a table;
//  - slots that hand back a record by value are declared with VR_RECORD_SLOT.
//    Microsoft's x64 convention passes `this` in RCX, the return buffer in
//    RDX and returns the buffer's address in RAX; mingw puts the buffer in
//    RCX and `this` in RDX. Declaring the slot for mingw as
//    `Record* Slot(Record* out)` lands in exactly Microsoft's registers.
#pragma once

#include <cstdint>

#include "vr_records.h"

#if defined(_MSC_VER)
#define VR_RECORD_SLOT(Record, Name) Record Name()
#define VR_RECORD_RESULT(expression) return (expression)
#else
#define VR_RECORD_SLOT(Record, Name) Record* Name(Record* out)
#define VR_RECORD_RESULT(expression) return (*out = (expression), out)
#endif

namespace vr {

// ---------------------------------------------------------------- host side

constexpr const char* kServerDriverHostVersion = "IVRServerDriverHost_004";
constexpr const char* kPropertiesVersion = "IVRProperties_001";
constexpr const char* kDriverLogVersion = "IVRDriverLog_001";
constexpr const char* kWatchdogHostVersion = "IVRWatchdogHost_001";
constexpr const char* kSettingsVersion = "IVRSettings_002";

class ITrackedDeviceServerDriver;

// Handed to a provider's Init; every other host interface comes from it.
class IVRDriverContext {
 public:
  // Null when the host does not offer the interface; the error is optional.
  virtual void* GetGenericInterface(const char* version, int32_t* error) = 0;

 protected:
  ~IVRDriverContext() = default;
};

// "IVRServerDriverHost_004"
class IVRServerDriverHost {
 public:
  virtual bool AnnounceDevice(const char* serialNumber, int32_t deviceClass,
                              ITrackedDeviceServerDriver* device) = 0;               // 0
  virtual void PoseChanged(uint32_t objectId, const PoseRecord* pose,
                           uint32_t poseSize) = 0;                                   // 1
  virtual void Reserved2() = 0;                                                      // 2
  virtual void ButtonPressed(uint32_t objectId, uint32_t button, double timeOffset) = 0;    // 3
  virtual void ButtonReleased(uint32_t objectId, uint32_t button, double timeOffset) = 0;   // 4
  virtual void ButtonTouched(uint32_t objectId, uint32_t button, double timeOffset) = 0;    // 5
  virtual void ButtonUntouched(uint32_t objectId, uint32_t button, double timeOffset) = 0;  // 6
  virtual void AxisChanged(uint32_t objectId, uint32_t axis, const AxisRecord* value) = 0;  // 7

 protected:
  ~IVRServerDriverHost() = default;
};

// "IVRProperties_001"
class IVRProperties {
 public:
  virtual int32_t Reserved0() = 0;                                                   // 0
  virtual int32_t WriteProperties(uint64_t container, PropertyWriteRecord* records,
                                  uint32_t count) = 0;                               // 1
  virtual int32_t Reserved2() = 0;                                                   // 2
  virtual uint64_t ContainerOf(uint32_t objectId) = 0;                               // 3

 protected:
  ~IVRProperties() = default;
};

// "IVRDriverLog_001"
class IVRDriverLog {
 public:
  virtual void Log(const char* message) = 0;                                         // 0

 protected:
  ~IVRDriverLog() = default;
};

// "IVRWatchdogHost_001"
class IVRWatchdogHost {
 public:
  virtual void WakeUp() = 0;                                                         // 0

 protected:
  ~IVRWatchdogHost() = default;
};

// "IVRSettings_002": drivers only test that the host offers it.
class IVRSettings {
 public:
  virtual void Reserved0() = 0;

 protected:
  ~IVRSettings() = default;
};

// -------------------------------------------------------------- driver side

constexpr const char* kServerTrackedDeviceProviderVersion = "IServerTrackedDeviceProvider_004";
constexpr const char* kWatchdogProviderVersion = "IVRWatchdogProvider_001";
constexpr const char* kTrackedDeviceServerDriverVersion = "ITrackedDeviceServerDriver_005";
constexpr const char* kControllerComponentVersion = "IVRControllerComponent_001";
// Versions of tables this driver does not implement but names in the list it
// hands the host (IServerTrackedDeviceProvider::InterfaceVersions).
constexpr const char* kDisplayComponentVersion = "IVRDisplayComponent_002";
constexpr const char* kDriverDirectModeComponentVersion = "IVRDriverDirectModeComponent_002";
constexpr const char* kCameraComponentVersion = "IVRCameraComponent_002";
constexpr const char* kVirtualDisplayVersion = "IVRVirtualDisplay_001";

constexpr int32_t kInitOk = 0;
constexpr int32_t kInitInterfaceNotFound = 105;

// "IServerTrackedDeviceProvider_004"
class IServerTrackedDeviceProvider {
 public:
  virtual int32_t Init(IVRDriverContext* context) = 0;                               // 0
  virtual void Cleanup() = 0;                                                        // 1
  virtual const char* const* InterfaceVersions() = 0;                                // 2
  virtual void Reserved3() = 0;                                                      // 3
  virtual bool Reserved4() = 0;                                                      // 4
  virtual void Reserved5() = 0;                                                      // 5
  virtual void Reserved6() = 0;                                                      // 6

 protected:
  ~IServerTrackedDeviceProvider() = default;
};

// "IVRWatchdogProvider_001"
class IVRWatchdogProvider {
 public:
  virtual int32_t Init(IVRDriverContext* context) = 0;                               // 0
  virtual void Cleanup() = 0;                                                        // 1

 protected:
  ~IVRWatchdogProvider() = default;
};

// "ITrackedDeviceServerDriver_005"
class ITrackedDeviceServerDriver {
 public:
  virtual int32_t OnActivate(uint32_t objectId) = 0;                                 // 0
  virtual void OnDeactivate() = 0;                                                   // 1
  virtual void Reserved2() = 0;                                                      // 2
  virtual void* FindComponent(const char* version) = 0;                              // 3
  virtual void HandleDebugRequest(const char* request, char* response,
                                  uint32_t responseSize) = 0;                        // 4
  virtual VR_RECORD_SLOT(PoseRecord, CurrentPose) = 0;                               // 5

 protected:
  ~ITrackedDeviceServerDriver() = default;
};

// "IVRControllerComponent_001"
class IVRControllerComponent {
 public:
  virtual VR_RECORD_SLOT(InputStateRecord, CurrentInputState) = 0;                   // 0
  virtual bool PulseHaptics(uint32_t axis, uint16_t durationMicroseconds) = 0;       // 1

 protected:
  ~IVRControllerComponent() = default;
};

// Host-side helpers that read a record slot the same way under either
// compiler.
inline PoseRecord CurrentPoseOf(ITrackedDeviceServerDriver& device) {
#if defined(_MSC_VER)
  return device.CurrentPose();
#else
  PoseRecord pose;
  device.CurrentPose(&pose);
  return pose;
#endif
}

inline InputStateRecord CurrentInputStateOf(IVRControllerComponent& component) {
#if defined(_MSC_VER)
  return component.CurrentInputState();
#else
  InputStateRecord state;
  component.CurrentInputState(&state);
  return state;
#endif
}

}  // namespace vr

// The driver library's one export.
#if defined(_WIN32)
#define VR_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define VR_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using HmdDriverFactoryFunction = void* (*)(const char* interfaceName, int32_t* returnCode);
constexpr const char* kHmdDriverFactoryName = "HmdDriverFactory";
