/*
 * Classifies the host's recorded calls. Count matches each call's object id against the ids given
 * to SetObjectIds, then adds to that hand's poses or to its per-kind input events. It also counts
 * wake-ups, and counts as strays both calls for other ids and calls of kind "Unexpected".
 * CallFileLine turns one call into one line of the calls log. SetObjectIds has to come before
 * Count, or no call matches a hand.
 */
#include "run/call_stats.h"

#include <cstdio>

#include "format.h"

namespace sim {

const char* EventKindName(int kind) {
  static const char* const kNames[kEventKinds] = {"pressed", "released", "touched", "untouched",
                                                  "axis"};
  // Any kind outside 0 to kEventKinds-1 gives "?" instead of reading past the table.
  return kind >= 0 && kind < kEventKinds ? kNames[kind] : "?";
}

uint64_t HandCounts::Events() const {
  uint64_t total = 0;
  for (uint64_t count : events) {
    total += count;
  }
  return total;
}

void CallStats::SetObjectIds(uint32_t left, uint32_t right) {
  ids_[kLeft] = left;
  ids_[kRight] = right;
}

void CallStats::Count(const std::vector<vr_host::HostCall>& calls) {
  for (const vr_host::HostCall& call : calls) {
    int event = -1;
    bool pose = false;
    if (call.kind == "PoseChanged") {
      pose = true;
    } else if (call.kind == "ButtonPressed") {
      event = kPressed;
    } else if (call.kind == "ButtonReleased") {
      event = kReleased;
    } else if (call.kind == "ButtonTouched") {
      event = kTouched;
    } else if (call.kind == "ButtonUntouched") {
      event = kUntouched;
    } else if (call.kind == "AxisChanged") {
      event = kAxis;
    } else if (call.kind == "WakeUp") {
      // Wake-ups belong to no hand, so they are counted and skipped before the hand lookup.
      ++wakeUps_;
      continue;
    } else {
      // Any other kind is skipped without being counted, except "Unexpected", which counts as a
      // stray.
      if (call.kind == "Unexpected") {
        ++strays_;
      }
      continue;
    }
    // The left id is compared first, so if both ids were set equal, every matching call would
    // count for the left hand.
    const int hand = call.objectId == ids_[kLeft]    ? kLeft
                     : call.objectId == ids_[kRight] ? kRight
                                                     : -1;
    if (hand < 0) {
      ++strays_;
      continue;
    }
    if (pose) {
      ++hands_[hand].poses;
    } else {
      ++hands_[hand].events[event];
    }
  }
}

std::string CallFileLine(const vr_host::HostCall& call,
                         std::chrono::steady_clock::time_point start) {
  // Milliseconds as a double with three decimals: a call 1.5 ms after start reads "1.500 ", and a
  // call before start reads negative.
  const std::string time =
      os::Format("%.3f ", std::chrono::duration<double, std::milli>(call.time - start).count());
  if (call.kind != "PoseChanged") {
    return time + call.line;
  }
  const vr::PoseRecord& p = call.pose;
  // The buffer holds thirteen %.9g numbers and three ints with their labels; snprintf cuts off
  // anything longer rather than overflow.
  char values[512];
  std::snprintf(values, sizeof values,
                " pos %.9g %.9g %.9g rot %.9g %.9g %.9g %.9g vel %.9g %.9g %.9g ang %.9g %.9g %.9g"
                " result %d valid %d connected %d",
                p.position[0], p.position[1], p.position[2], p.rotation[0], p.rotation[1],
                p.rotation[2], p.rotation[3], p.velocity[0], p.velocity[1], p.velocity[2],
                p.angularVelocity[0], p.angularVelocity[1], p.angularVelocity[2],
                static_cast<int>(p.trackingResult), static_cast<int>(p.poseValid),
                static_cast<int>(p.connected));
  return time + call.line + values;
}

}  // namespace sim
