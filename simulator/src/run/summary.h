// The summary printed at the end of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/call_stats.h"
#include "kit/delivery.h"
#include "run/track.h"

namespace sim {

struct ControllerReport {
  std::string serial;  // empty: never announced
  uint32_t objectId = 0;
  bool activated = false;
  uint64_t poses = 0;    // handed to the host
  uint64_t refused = 0;  // frames whose pose the driver refused to hand over
  uint64_t reads = 0;    // host frame-loop passes
  uint64_t pulses = 0;   // haptic pulses the host asked for
  HandCounts counts;
};

struct RunReport {
  std::string libraryPath;
  std::string source;
  std::string settings;  // the settings the driver applied at Init, from its log
  // Each change the driver applied while running: "12.3 s: swap_hands true".
  std::vector<std::string> settingsChanges;
  double seconds = 0.0;
  bool standin = false;          // runtime counters available
  uint64_t framesDelivered = 0;  // by qiroRuntime
  uint64_t pulsesReachedRuntime = 0;
  uint64_t framesObserved = 0;
  uint64_t framesToHost = 0;  // frames the driver turned into pose updates
  DeliveryReport delivery;    // those frames' times and threads
  uint64_t wakeUps = 0;
  uint64_t strays = 0;
  ControllerReport hands[2];
  std::string plotPath;
  std::string recordPath;
  std::string callsPath;
};

std::string FormatSummary(const RunReport& report, const std::vector<TrackSample>& samples,
                          const TurnReport& turns);

}  // namespace sim
