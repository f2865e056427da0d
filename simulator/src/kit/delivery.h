// The kit's delivery as the host sees it. The driver turns each frame the
// tracking runtime delivers into a pose update per hand, on the runtime's
// own thread, so the tracked poses that reach the host give when each frame
// came and from which thread. A frame whose hands both repeat the angular
// velocity of the one before reaches the host as no pose at all (the driver
// passes it over), so this counts what reached the host, not what left the
// runtime.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tracking_loss.h"

namespace sim {

// The driver reports a controller out of range once no frame has come for
// this long (its default limit): a gap longer than this is a stop worth naming.
constexpr double kLossLimitSeconds = qiro::kDefaultTrackingLossMs / 1000.0;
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
  double rate = 0.0;  // frames per second from the first frame to the last
  // Between consecutive frames (nearest rank), in seconds; 0 below two frames.
  double medianInterval = 0.0;
  double p99Interval = 0.0;
  double longestGap = 0.0;  // also the one from the last frame to the end
  size_t threads = 0;       // that delivered frames
  std::vector<DeliveryStop> stops;
};

class Delivery {
 public:
  // A tracked pose of `hand` reached the host at run time `seconds`, made on
  // thread `thread`. Poses of one frame come left then right on one thread;
  // a right pose right after a left one on the same thread is the same
  // frame.
  void Pose(int hand, double seconds, uint64_t thread);

  uint64_t Frames() const { return frames_; }
  // Run time of the last frame; meaningless before the first.
  double LastFrame() const { return last_; }
  // How long no frame has come at run time `now`; 0 before the first frame.
  double SilenceAt(double now) const;

  // The report of a run that ended at run time `end`.
  DeliveryReport Report(double end) const;

 private:
  uint64_t frames_ = 0;
  double first_ = 0.0;
  double last_ = 0.0;
  std::vector<float> intervals_;
  std::vector<DeliveryStop> stops_;
  // Per thread that delivered: the hand of its last pose (a kit may run
  // its listener calls on a pool of threads, or a new one each time).
  std::unordered_map<uint64_t, int> threads_;
};

// "at 3.4 s for 2.0 s", "at 3.4 s for 10.0 s (the run was ended)",
// "at 3.4 s, none since (6.6 s until the run ended)".
std::string StopText(const DeliveryStop& stop);

}  // namespace sim
