// Counting what the driver handed the host, per hand and per kind, from the
// calls the recording host collected.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hands.h"
#include "recording_host.h"

namespace sim {

enum EventKind { kPressed, kReleased, kTouched, kUntouched, kAxis, kEventKinds };

const char* EventKindName(int kind);

struct HandCounts {
  uint64_t poses = 0;
  uint64_t events[kEventKinds] = {0, 0, 0, 0, 0};
  uint64_t Events() const;
};

class CallStats {
 public:
  // The object ids the host gave the left and the right controller.
  void SetObjectIds(uint32_t left, uint32_t right);

  void Count(const std::vector<vr_host::HostCall>& calls);

  const HandCounts& Hand(int hand) const { return hands_[hand]; }
  uint64_t WakeUps() const { return wakeUps_; }
  // Calls for an object id the host never gave out, or to a slot the host
  // does not expect.
  uint64_t Strays() const { return strays_; }

 private:
  uint32_t ids_[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  HandCounts hands_[2];
  uint64_t wakeUps_ = 0;
  uint64_t strays_ = 0;
};

// One line for a calls file: the milliseconds since `start` (the run's
// beginning; negative before it), the recorder's line, and for a pose the
// values that matter (position, rotation, velocity, angular velocity; %.9g),
// its tracking result, validity and connected flag.
std::string CallFileLine(const vr_host::HostCall& call,
                         std::chrono::steady_clock::time_point start);

}  // namespace sim
