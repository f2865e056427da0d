// What the host received from the driver, pose by pose, and what follows
// from it together with the kit's frames (kit/kit_observation.h): each loss
// of tracking as the host saw it, the time from the kit's call to a pose's
// arrival, and the plot's samples.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit_observation.h"
#include "run/track.h"

namespace sim {

// One pose the driver handed the host.
struct HostPose {
  KitClock::time_point time;  // when it reached the host
  uint64_t thread = 0;        // the thread that handed it over
  int hand = 0;               // kLeft or kRight
  int32_t result = 0;         // tracking result (200: running OK)
  bool valid = false;
  bool connected = false;
  float position[3] = {0, 0, 0};  // the host's coordinates
  bool Tracked() const;
};

// A time in which the host read one or both controllers not tracked (a
// pose with another result than running OK, or not valid) after it had been.
struct HostLoss {
  double start = 0.0;    // run time of the first such pose, s
  double seconds = 0.0;  // until a tracked pose came again (or the run ended)
  bool hands[2] = {false, false};
  bool ongoing = false;  // not tracked again when the run ended
};

// Each loss, the hands' overlapping ones as one; times from `start`.
std::vector<HostLoss> HostLosses(const std::vector<HostPose>& poses, KitClock::time_point start,
                                 double end);

// "at 3.4 s for 0.9 s, both hands", "at 3.4 s, left hand, not tracked
// again (1.2 s until the run ended)".
std::string LossText(const HostLoss& loss);

// The time from the kit's call of the listener to a pose's arrival at the
// host, over every pose handed over on a kit thread within that call (poses
// of the driver's loss check, made on the host's thread, have no frame).
struct PoseLatency {
  uint64_t poses = 0;
  double median = 0.0;  // s
  double p99 = 0.0;
  double longest = 0.0;
};
PoseLatency PoseLatencies(const std::vector<KitFrame>& frames, const std::vector<HostPose>& poses);

// The plot's samples: one per kit frame, with the head and turn-around flag
// as the kit sent them and each hand where the host last received it
// (valid while tracked); times from `start`.
std::vector<TrackSample> PlotSamples(const std::vector<KitFrame>& frames,
                                     const std::vector<HostPose>& poses,
                                     KitClock::time_point start);

// Nearest rank: the smallest value with at least `share` of `sorted` at or
// below it; 0 for none.
double NearestRank(const std::vector<double>& sorted, double share);

}  // namespace sim
