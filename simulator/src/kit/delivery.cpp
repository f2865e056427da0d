/*
 * Tracks how often frames arrive and from how many threads. Frame records each time, keeping the
 * interval since the latest frame so far and every gap longer than stopSeconds_ as a stop. Report
 * summarises the rate without the stops, the median and 99th-percentile interval, and the longest
 * gap. It also adds the silence from the last frame up to `end`, marked as ongoing. StopText words
 * one stop as a line.
 */
#include "kit/delivery.h"

#include <algorithm>
#include <cmath>

#include "format.h"

namespace sim {
namespace {

// Nearest rank: the smallest value with at least `share` of them at or below.
double Percentile(const std::vector<float>& sorted, double share) {
  // For 10 sorted values, a share of 0.5 gives rank 5, which is sorted[4]. A share of 0.99 gives
  // ceil(9.9) = 10, which is sorted[9]. A share of 0 is raised to rank 1.
  if (sorted.empty()) {
    return 0.0;
  }
  double rank = std::ceil(share * static_cast<double>(sorted.size()));
  if (rank < 1.0) {
    rank = 1.0;
  }
  return static_cast<double>(sorted[static_cast<size_t>(rank) - 1]);
}

}  // namespace

void Delivery::Frame(double seconds, uint64_t thread) {
  threads_.insert(thread);
  if (frames_ == 0) {
    first_ = seconds;
  } else {
    // Frames from several threads may be recorded a hair out of order.
    const double gap = seconds > last_ ? seconds - last_ : 0.0;
    intervals_.push_back(static_cast<float>(gap));
    if (gap > stopSeconds_) {
      DeliveryStop stop;
      stop.start = last_;
      stop.seconds = gap;
      stops_.push_back(stop);
    }
  }
  if (frames_ == 0 || seconds > last_) {
    last_ = seconds;
  }
  ++frames_;
}

double Delivery::SilenceAt(double now) const {
  return frames_ == 0 || now < last_ ? 0.0 : now - last_;
}

DeliveryReport Delivery::Report(double end) const {
  DeliveryReport report;
  report.frames = frames_;
  report.threads = threads_.size();
  report.stops = stops_;
  report.stopLimit = stopSeconds_;
  if (frames_ == 0) {
    return report;
  }
  double stopped = 0.0;
  for (const DeliveryStop& stop : stops_) {
    stopped += stop.seconds;
  }
  if (frames_ > 1 && last_ - first_ - stopped > 0.0) {
    // Counts intervals without the stops over the time without the stops. For example, 101 frames
    // spanning 2.0 s with one 0.5 s stop give 99 / 1.5 = 66 frames per second.
    report.rate = static_cast<double>(frames_ - 1 - stops_.size()) / (last_ - first_ - stopped);
  }
  std::vector<float> sorted = intervals_;
  std::sort(sorted.begin(), sorted.end());
  report.medianInterval = Percentile(sorted, 0.5);
  report.p99Interval = Percentile(sorted, 0.99);
  report.longestGap = sorted.empty() ? 0.0 : static_cast<double>(sorted.back());
  const double open = SilenceAt(end);
  report.longestGap = std::max(report.longestGap, open);
  // The open silence is added to this report only, because stops_ stays unchanged and the method
  // is const.
  if (open > stopSeconds_) {
    DeliveryStop stop;
    stop.start = last_;
    stop.seconds = open;
    stop.ongoing = true;
    report.stops.push_back(stop);
  }
  return report;
}

std::string StopText(const DeliveryStop& stop) {
  if (!stop.ongoing) {
    return os::Format("at %.1f s for %.1f s", stop.start, stop.seconds);
  }
  // A silence at or beyond kStopEndsRunSeconds is worded as having ended the run.
  if (stop.seconds >= kStopEndsRunSeconds) {
    return os::Format("at %.1f s for %.1f s (the run was ended)", stop.start, stop.seconds);
  }
  return os::Format("at %.1f s, none since (%.1f s until the run ended)", stop.start, stop.seconds);
}

}  // namespace sim
