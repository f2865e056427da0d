#include "kit/delivery.h"

#include <algorithm>
#include <cmath>

#include "format.h"
#include "hands.h"

namespace sim {
namespace {

// Nearest rank: the smallest value with at least `share` of them at or below.
double Percentile(const std::vector<float>& sorted, double share) {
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

void Delivery::Pose(int hand, double seconds, uint64_t thread) {
  // A thread's first pose starts a frame (-1: no hand yet).
  int& previous = threads_.emplace(thread, -1).first->second;
  const bool sameFrame = hand == kRight && previous == kLeft;
  previous = hand;
  if (sameFrame) {
    return;
  }
  if (frames_ == 0) {
    first_ = seconds;
  } else {
    // Calls from several threads may be recorded a hair out of order.
    const double gap = seconds > last_ ? seconds - last_ : 0.0;
    intervals_.push_back(static_cast<float>(gap));
    if (gap > kLossLimitSeconds) {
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
  if (frames_ == 0) {
    return report;
  }
  if (frames_ > 1 && last_ > first_) {
    report.rate = static_cast<double>(frames_ - 1) / (last_ - first_);
  }
  std::vector<float> sorted = intervals_;
  std::sort(sorted.begin(), sorted.end());
  report.medianInterval = Percentile(sorted, 0.5);
  report.p99Interval = Percentile(sorted, 0.99);
  report.longestGap = sorted.empty() ? 0.0 : static_cast<double>(sorted.back());
  const double open = SilenceAt(end);
  report.longestGap = std::max(report.longestGap, open);
  if (open > kLossLimitSeconds) {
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
  if (stop.seconds >= kStopEndsRunSeconds) {
    return os::Format("at %.1f s for %.1f s (the run was ended)", stop.start, stop.seconds);
  }
  return os::Format("at %.1f s, none since (%.1f s until the run ended)", stop.start, stop.seconds);
}

}  // namespace sim
