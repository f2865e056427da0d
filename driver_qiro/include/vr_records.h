// Records exchanged with the VR runtime (the host), in the host's binary
// format. Sizes and offsets are fixed by the host and checked below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vr {

// A controller's pose as the host keeps it. 64-bit floats unless noted;
// quaternions are stored w, x, y, z.
struct PoseRecord {
  double timeOffset;
  double worldFromDriverRotation[4];
  double worldFromDriverTranslation[3];
  double driverFromHeadRotation[4];
  double driverFromHeadTranslation[3];
  double position[3];
  double velocity[3];
  double acceleration[3];
  double rotation[4];
  double angularVelocity[3];
  double angularAcceleration[3];
  int32_t trackingResult;
  uint8_t poseValid;
  uint8_t driftFlag;
  uint8_t headModelFlag;
  uint8_t connected;
};

struct AxisRecord {
  float x;
  float y;
};

// A controller's input state: bit n of a mask stands for host button n.
struct InputStateRecord {
  uint32_t packetNumber;
  uint32_t padding;
  uint64_t pressedButtons;
  uint64_t touchedButtons;
  AxisRecord axes[5];
};

// One property write in a batch handed to the properties interface.
struct PropertyWriteRecord {
  int32_t property;
  int32_t writeKind;     // 0: set the value
  int32_t errorToStore;  // read by the host only for other write kinds
  uint32_t padding0;
  const void* value;
  uint32_t valueSize;    // text length + 1, 4 for int32, 8 for uint64
  uint32_t typeTag;      // kPropertyTag*
  int32_t errorResult;   // written back by the host
  uint32_t padding1;
};

constexpr int32_t kPropertyWriteSet = 0;
constexpr uint32_t kPropertyTagInt32 = 2;
constexpr uint32_t kPropertyTagUint64 = 3;
constexpr uint32_t kPropertyTagText = 5;

constexpr int32_t kTrackingResultUninitialized = 1;  // no tracking: a device switched off
constexpr int32_t kTrackingResultRunningOk = 200;
constexpr int32_t kTrackingResultRunningOutOfRange = 201;
constexpr int32_t kDeviceClassController = 2;

// Host property numbers (PropertyWriteRecord::property).
constexpr int32_t kPropModelNumber = 1001;
constexpr int32_t kPropSerialNumber = 1002;
constexpr int32_t kPropRenderModelName = 1003;
constexpr int32_t kPropManufacturerName = 1005;
constexpr int32_t kPropInputProfilePath = 1037;
constexpr int32_t kPropAttachedDeviceId = 3000;
constexpr int32_t kPropSupportedButtons = 3001;  // uint64: bit n for host button n
constexpr int32_t kPropAxis0Type = 3002;         // int32: kAxisType*
constexpr int32_t kPropAxis1Type = 3003;

constexpr int32_t kAxisTypeTrackPad = 1;
constexpr int32_t kAxisTypeTrigger = 3;

// Host button numbers: bit n of InputStateRecord's masks stands for button n.
constexpr uint32_t kButtonSystem = 0;
constexpr uint32_t kButtonApplicationMenu = 1;
constexpr uint32_t kButtonGrip = 2;
constexpr uint32_t kButtonTrackPad = 32;
constexpr uint32_t kButtonTrigger = 33;

static_assert(sizeof(PoseRecord) == 280, "PoseRecord is 280 bytes");
static_assert(offsetof(PoseRecord, timeOffset) == 0, "");
static_assert(offsetof(PoseRecord, worldFromDriverRotation) == 8, "");
static_assert(offsetof(PoseRecord, worldFromDriverTranslation) == 40, "");
static_assert(offsetof(PoseRecord, driverFromHeadRotation) == 64, "");
static_assert(offsetof(PoseRecord, driverFromHeadTranslation) == 96, "");
static_assert(offsetof(PoseRecord, position) == 120, "");
static_assert(offsetof(PoseRecord, velocity) == 144, "");
static_assert(offsetof(PoseRecord, acceleration) == 168, "");
static_assert(offsetof(PoseRecord, rotation) == 192, "");
static_assert(offsetof(PoseRecord, angularVelocity) == 224, "");
static_assert(offsetof(PoseRecord, angularAcceleration) == 248, "");
static_assert(offsetof(PoseRecord, trackingResult) == 272, "");
static_assert(offsetof(PoseRecord, poseValid) == 276, "");
static_assert(offsetof(PoseRecord, driftFlag) == 277, "");
static_assert(offsetof(PoseRecord, headModelFlag) == 278, "");
static_assert(offsetof(PoseRecord, connected) == 279, "");

static_assert(sizeof(InputStateRecord) == 64, "InputStateRecord is 64 bytes");
static_assert(offsetof(InputStateRecord, packetNumber) == 0, "");
static_assert(offsetof(InputStateRecord, pressedButtons) == 8, "");
static_assert(offsetof(InputStateRecord, touchedButtons) == 16, "");
static_assert(offsetof(InputStateRecord, axes) == 24, "");

static_assert(sizeof(PropertyWriteRecord) == 40, "PropertyWriteRecord is 40 bytes");
static_assert(offsetof(PropertyWriteRecord, property) == 0, "");
static_assert(offsetof(PropertyWriteRecord, writeKind) == 4, "");
static_assert(offsetof(PropertyWriteRecord, errorToStore) == 8, "");
static_assert(offsetof(PropertyWriteRecord, value) == 16, "");
static_assert(offsetof(PropertyWriteRecord, valueSize) == 24, "");
static_assert(offsetof(PropertyWriteRecord, typeTag) == 28, "");
static_assert(offsetof(PropertyWriteRecord, errorResult) == 32, "");

}  // namespace vr
