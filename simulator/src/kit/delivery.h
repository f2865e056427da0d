// The kit's delivery as qiro_sim saw it at the kit's boundary: when each
// frame came and from which thread, the pace while the kit was delivering,
// and every stop (a time longer than the limit in force in which no frame
// came). Frames that repeat the one before count like any other: a
// controller lying still is still delivered.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tracking_loss.h"

namespace sim {

// The stop a run names when the driver's loss stages are off
// (tracking_loss_ms 0): the driver's default limit.
constexpr double kDefaultStopSeconds = qiro::kDefaultTrackingLossMs / 1000.0;
// A stop this long ends the run as a failure: the tracking service is gone,
// not just starved for a moment.
constexpr double kStopEndsRunSeconds = 10.0;

struct DeliveryStop {
  double start = 0.0;    // run time of the last frame before it, s
  double seconds = 0.0;  // how long no frame came
  bool ongoing = false;  // no frame had come again when the run ended
};

struct DeliveryReport {
  uint64_t frames = 0;
  // Frames per second from the first frame to the last, the stops' time left
  // out: the pace while the kit was delivering.
  double rate = 0.0;
  // Between consecutive frames (nearest rank), in seconds; 0 below two frames.
  double medianInterval = 0.0;
  double p99Interval = 0.0;
  double longestGap = 0.0;  // also the one from the last frame to the end
  size_t threads = 0;       // that delivered frames
  double stopLimit = kDefaultStopSeconds;  // a gap longer than this is a stop
  std::vector<DeliveryStop> stops;
};

class Delivery {
 public:
  // A gap longer than `stopSeconds` is a stop.
  explicit Delivery(double stopSeconds = kDefaultStopSeconds) : stopSeconds_(stopSeconds) {}

  // The kit handed the driver a frame at run time `seconds` on `thread`.
  void Frame(double seconds, uint64_t thread);

  uint64_t Frames() const { return frames_; }
  // Run time of the last frame; meaningless before the first.
  double LastFrame() const { return last_; }
  // How long no frame has come at run time `now`; 0 before the first frame.
  double SilenceAt(double now) const;

  // The report of a run that ended at run time `end`.
  DeliveryReport Report(double end) const;

 private:
  double stopSeconds_;
  uint64_t frames_ = 0;
  double first_ = 0.0;
  double last_ = 0.0;
  std::vector<float> intervals_;
  std::vector<DeliveryStop> stops_;
  // The threads that delivered (a kit may run its listener calls on a pool
  // of threads, or a new one each time).
  std::unordered_set<uint64_t> threads_;
};

// "at 3.4 s for 2.0 s", "at 3.4 s for 10.0 s (the run was ended)",
// "at 3.4 s, none since (6.6 s until the run ended)".
std::string StopText(const DeliveryStop& stop);

}  // namespace sim
