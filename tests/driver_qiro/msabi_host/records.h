// The frames the host pushes through the stand-in runtime and the records and
// events it expects back, written out as literal values (every value exact
// in a float, so that the comparisons are exact), and the comparisons.
#pragma once

#include <cstdint>

#include "host_objects.h"
#include "qiro_runtime.h"
#include "report.h"
#include "vr_records.h"

namespace msabi {

// One expected host call: kind, object id, number (button, axis, pose size)
// and, for axes, the two values.
struct ExpectedCall {
  CallKind kind;
  uint32_t objectId;
  uint32_t number;
  float axis[2];
};

struct FrameCase {
  const char* name;
  TrackingFrame frame;
  vr::PoseRecord pose[2];  // left (object id 1), right (2)
  vr::InputStateRecord inputState[2];
  const ExpectedCall* calls;  // the host calls the frame causes, in order
  int callCount;
};

// The pose a controller shows before its first frame.
vr::PoseRecord RestingPose();

constexpr int kFrameCases = 3;
// Built on first use (no start-up code runs in this program).
const FrameCase& FrameCaseAt(int index);

// Field-by-field comparisons; false with the first differences described.
bool SamePose(const vr::PoseRecord& got, const vr::PoseRecord& want, Text& detail);
bool SameInputState(const vr::InputStateRecord& got, const vr::InputStateRecord& want,
                    Text& detail);

// The host's calls since the last ClearCalls, other than log lines and
// runtime calls, against an expected list.
bool CheckCalls(const ExpectedCall* expected, int count, const char* what);

}  // namespace msabi
