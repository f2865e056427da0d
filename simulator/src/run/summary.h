// The summary printed at the end of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/delivery.h"
#include "run/call_stats.h"
#include "run/host_poses.h"
#include "run/jitter.h"
#include "run/track.h"

namespace sim {

struct ControllerReport {
  std::string serial;  // empty: never announced
  uint32_t objectId = 0;
  bool activated = false;
  uint64_t poses = 0;         // handed to the host
  uint64_t trackedPoses = 0;  // of those, saying tracked
  uint64_t refused = 0;       // frames whose pose the driver refused to hand over
  uint64_t reads = 0;         // host frame-loop passes
  uint64_t pulses = 0;        // haptic pulses the host asked for
  HandCounts counts;
};

struct RunReport {
  std::string libraryPath;
  std::string source;
  std::string settings;  // the settings the driver applied at Init, from its log
  // Each change the driver applied while running: "12.3 s: swap_hands true".
  std::vector<std::string> settingsChanges;
  double seconds = 0.0;
  // All as the kit's boundary saw them.
  uint64_t framesDelivered = 0;    // by qiroRuntime, repeats included
  uint64_t framesWhileActive = 0;  // with both controllers active
  uint64_t framesAfterClose = 0;   // after close_Qiro_ZeroMQ had returned (not passed on)
  uint64_t pulsesReachedRuntime = 0;
  DeliveryReport delivery;  // those frames' times and threads
  // The driver's tracking_loss_ms in force; 0: off.
  uint32_t lossLimitMs = 0;
  std::vector<HostLoss> losses;  // as the host saw them
  PoseLatency latency;           // from the kit's call to the host
  // A run over the synthetic motion: each hand's poses against its
  // noise-free path.
  bool pathMeasured = false;
  // Why the poses cannot be held against the path ("" when they can): the
  // driver's settings move the hands away from it in ways the measure does
  // not undo (swap_hands, a rotation offset).
  std::string pathNotComparable;
  JitterReport jitter[2];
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
