// The QIRO kit's runtime library (qiroRuntime): its six functions, its
// listener table and the tracking frame it delivers. A driver binds these
// functions by name at load time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#if defined(QIRO_RUNTIME_BUILD)
#define QIRO_RUNTIME_API __declspec(dllexport)
#else
#define QIRO_RUNTIME_API __declspec(dllimport)
#endif
#else
#define QIRO_RUNTIME_API __attribute__((visibility("default")))
#endif

// One hand controller inside a frame (80 bytes).
struct QiroControllerRecord {
  int32_t reserved0;
  float position[3];   // x, y, z
  float rotation[4];   // quaternion x, y, z, w
  int32_t buttons;     // kQiroButton* bits
  int32_t padTouched;  // nonzero while the pad is touched
  float pad[2];        // x, y
  uint8_t reserved48[32];
};

// The bits of QiroControllerRecord::buttons, set while the button is down.
constexpr int32_t kQiroButtonPadClick = 1 << 0;
constexpr int32_t kQiroButtonTrigger = 1 << 1;
constexpr int32_t kQiroButtonApplicationMenu = 1 << 2;
constexpr int32_t kQiroButtonSystem = 1 << 3;
constexpr int32_t kQiroButtonGrip = 1 << 4;

// One tracking frame: 380 bytes, little-endian, 32-bit floats and integers.
struct TrackingFrame {
  QiroControllerRecord left;     // 0
  QiroControllerRecord right;    // 80
  int32_t headReserved;          // 160
  float headPosition[3];         // 164: x, y, z
  uint8_t headReserved176[69];   // rest of the head record
  uint8_t turnAround;            // 245: nonzero while turned around
  uint8_t reserved246[62];
  float leftVelocity[3];         // 308
  float leftAngularVelocity[3];  // 320
  float rightVelocity[3];        // 332
  float rightAngularVelocity[3]; // 344
  uint8_t reserved356[24];
};

static_assert(sizeof(QiroControllerRecord) == 80, "controller record is 80 bytes");
static_assert(offsetof(QiroControllerRecord, position) == 4, "");
static_assert(offsetof(QiroControllerRecord, rotation) == 16, "");
static_assert(offsetof(QiroControllerRecord, buttons) == 32, "");
static_assert(offsetof(QiroControllerRecord, padTouched) == 36, "");
static_assert(offsetof(QiroControllerRecord, pad) == 40, "");
static_assert(sizeof(TrackingFrame) == 380, "TrackingFrame is 380 bytes");
static_assert(offsetof(TrackingFrame, left) == 0, "");
static_assert(offsetof(TrackingFrame, right) == 80, "");
static_assert(offsetof(TrackingFrame, headPosition) == 164, "");
static_assert(offsetof(TrackingFrame, turnAround) == 245, "");
static_assert(offsetof(TrackingFrame, leftVelocity) == 308, "");
static_assert(offsetof(TrackingFrame, leftAngularVelocity) == 320, "");
static_assert(offsetof(TrackingFrame, rightVelocity) == 332, "");
static_assert(offsetof(TrackingFrame, rightAngularVelocity) == 344, "");

// The listener that qiroRuntime calls on a thread of its own.
class IQIROZQMEvent {
 public:
  virtual void Reserved0() = 0;                                 // 0
  virtual void Reserved1() = 0;                                 // 1
  virtual void Reserved2() = 0;                                 // 2
  virtual void OnTrackingFrame(const TrackingFrame* frame) = 0; // 3

 protected:
  ~IQIROZQMEvent() = default;
};

// The kit's hand numbers (set_Qiro_TriggerHapticPulse's `hand`).
constexpr int32_t kQiroHandLeft = 1;
constexpr int32_t kQiroHandRight = 2;

// The six functions' names as the library exports them, in the order of their
// declarations below.
constexpr int kQiroRuntimeFunctionCount = 6;
inline constexpr const char* kQiroRuntimeFunctions[kQiroRuntimeFunctionCount] = {
    "SetEventListener",     "open_Qiro_ZeroMQ",  "notify_Qiro_GameBegin",
    "notify_Qiro_GameOver", "close_Qiro_ZeroMQ", "set_Qiro_TriggerHapticPulse"};

extern "C" {
QIRO_RUNTIME_API void SetEventListener(IQIROZQMEvent* listener);
QIRO_RUNTIME_API int32_t open_Qiro_ZeroMQ();
QIRO_RUNTIME_API int32_t notify_Qiro_GameBegin();
QIRO_RUNTIME_API int32_t notify_Qiro_GameOver();
QIRO_RUNTIME_API int32_t close_Qiro_ZeroMQ();
QIRO_RUNTIME_API int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength);
}
