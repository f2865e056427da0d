// The frame path's three cases, as pairs of tracking frames that a caller
// alternates (A, B, A, B, ...), and the driver objects that take them: the
// listener with two active controllers, talking to a host.
#pragma once

#include <cstring>

#include "bridge.h"
#include "controller.h"
#include "host_context.h"
#include "qiro_runtime.h"

namespace quality {

enum class FrameCase {
  kUnchanged,    // angular velocity never changes: nothing is handed over
  kHandOver,     // both hands handed over, buttons and pad unchanged: no events
  kInputEvents,  // both hands handed over with button and pad changes: events
};

inline const char* FrameCaseName(FrameCase c) {
  switch (c) {
    case FrameCase::kUnchanged: return "unchanged";
    case FrameCase::kHandOver: return "hand_over";
    default: return "input_events";
  }
}

inline TrackingFrame CaseFrame(FrameCase c, bool second) {
  TrackingFrame frame;
  std::memset(&frame, 0, sizeof frame);
  const float s = second ? 1.0f : 0.0f;
  QiroControllerRecord* hands[2] = {&frame.left, &frame.right};
  float* angular[2] = {frame.leftAngularVelocity, frame.rightAngularVelocity};
  float* velocity[2] = {frame.leftVelocity, frame.rightVelocity};
  for (int h = 0; h < 2; ++h) {
    QiroControllerRecord& hand = *hands[h];
    const bool moves = c != FrameCase::kUnchanged;
    hand.position[0] = 0.2f * static_cast<float>(h) + (moves ? 0.01f * s : 0.0f);
    hand.position[1] = 1.1f;
    hand.position[2] = -0.3f;
    hand.rotation[0] = 0.5f;
    hand.rotation[1] = 0.5f;
    hand.rotation[2] = 0.5f;
    hand.rotation[3] = 0.5f;
    velocity[h][0] = 0.1f;
    velocity[h][1] = 0.2f;
    velocity[h][2] = 0.3f;
    angular[h][0] = 0.5f + (moves ? s : 0.0f);
    angular[h][1] = -0.25f;
    angular[h][2] = 0.125f;
    if (c == FrameCase::kInputEvents) {
      hand.buttons = second ? 0 : 0x1F;
      hand.padTouched = second ? 0 : 1;
      hand.pad[0] = second ? 0.3f : 0.1f;
      hand.pad[1] = second ? 0.4f : 0.2f;
    } else {
      hand.buttons = 0;
      hand.padTouched = 0;
      hand.pad[0] = 0.25f;
      hand.pad[1] = 0.5f;
    }
  }
  frame.headPosition[1] = 1.6f;
  return frame;
}

// The listener and two controllers, activated with the host whose context
// is handed in. The controllers are published to the listener as the
// provider publishes them.
class FramePath {
 public:
  explicit FramePath(vr::IVRDriverContext* context)
      : left_("QIRO_Tracking_controller_Left", kQiroHandLeft),
        right_("QIRO_Tracking_controller_Right", kQiroHandRight),
        bridge_(&slots_) {
    qiro::HostInterfaces::TakeContext(context);
    left_.OnActivate(1);
    right_.OnActivate(2);
    slots_.left.store(&left_, std::memory_order_release);
    slots_.right.store(&right_, std::memory_order_release);
  }
  FramePath(const FramePath&) = delete;
  FramePath& operator=(const FramePath&) = delete;

  qiro::QiroDevManager& Listener() { return bridge_; }
  qiro::QIROTrackedDevice& Left() { return left_; }
  qiro::QIROTrackedDevice& Right() { return right_; }

 private:
  qiro::QIROTrackedDevice left_;
  qiro::QIROTrackedDevice right_;
  qiro::ControllerSlots slots_;
  qiro::QiroDevManager bridge_;
};

}  // namespace quality
