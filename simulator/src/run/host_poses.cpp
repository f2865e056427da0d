/*
 * Analyses a run's host poses against the kit's frames, with times in seconds since the run's
 * start. HostLosses finds each hand's tracking losses and merges overlapping ones across both
 * hands, and LossText words one of them. PoseLatencies measures how long each pose came after the
 * latest frame on the same thread. PlotSamples pairs each frame with the newest pose per hand for
 * plotting. The binary search and the frame-to-pose merge hold only when the frames of each thread
 * and the poses come in time order.
 */
#include "run/host_poses.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "format.h"
#include "hands.h"
#include "vr_records.h"

namespace sim {
namespace {

double Seconds(KitClock::time_point time, KitClock::time_point start) {
  return std::chrono::duration<double>(time - start).count();
}

struct Span {
  double start = 0.0;
  double end = 0.0;
  bool ongoing = false;
  int hand = 0;
};

// One hand's losses: from its first untracked pose after a tracked one to
// its next tracked pose.
void HandSpans(const std::vector<HostPose>& poses, int hand, KitClock::time_point start,
               double end, std::vector<Span>* spans) {
  // A loss can begin only after the hand was tracked once, so untracked poses at the start of a
  // run are not a loss.
  bool tracked = false;
  bool lost = false;
  Span span;
  span.hand = hand;
  for (const HostPose& pose : poses) {
    if (pose.hand != hand) {
      continue;
    }
    const double at = Seconds(pose.time, start);
    if (pose.Tracked()) {
      if (lost) {
        span.end = at;
        spans->push_back(span);
        lost = false;
      }
      tracked = true;
    } else if (tracked && !lost) {
      span.start = at;
      lost = true;
    }
  }
  if (lost) {
    // A loss still open at the hand's last pose runs to `end`, clamped so it never ends before it
    // starts, and is marked ongoing.
    span.end = end > span.start ? end : span.start;
    span.ongoing = true;
    spans->push_back(span);
  }
}

}  // namespace

bool HostPose::Tracked() const { return valid && result == vr::kTrackingResultRunningOk; }

std::vector<HostLoss> HostLosses(const std::vector<HostPose>& poses, KitClock::time_point start,
                                 double end) {
  std::vector<Span> spans;
  HandSpans(poses, kLeft, start, end, &spans);
  HandSpans(poses, kRight, start, end, &spans);
  // Sorting by start lets one pass merge overlaps. Left lost 2-5 s and right lost 4-6 s give one
  // loss at 2 s lasting 4 s, with both hands.
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<HostLoss> losses;
  double lossEnd = 0.0;
  for (const Span& span : spans) {
    // Only a strictly later start opens a new loss, so a span that starts exactly when the current
    // loss ends joins it.
    if (losses.empty() || span.start > lossEnd) {
      HostLoss loss;
      loss.start = span.start;
      losses.push_back(loss);
      lossEnd = span.end;
    }
    HostLoss& loss = losses.back();
    loss.hands[span.hand] = true;
    loss.ongoing = loss.ongoing || span.ongoing;
    lossEnd = std::max(lossEnd, span.end);
    loss.seconds = lossEnd - loss.start;
  }
  return losses;
}

std::string LossText(const HostLoss& loss) {
  // Every loss has at least one hand set, so the last case is the right hand alone.
  const char* hands = loss.hands[kLeft] && loss.hands[kRight] ? "both hands"
                      : loss.hands[kLeft]                     ? "left hand"
                                                              : "right hand";
  if (loss.ongoing) {
    return os::Format("at %.1f s, %s, not tracked again (%.1f s until the run ended)", loss.start,
                      hands, loss.seconds);
  }
  return os::Format("at %.1f s for %.1f s, %s", loss.start, loss.seconds, hands);
}

double NearestRank(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) {
    return 0.0;
  }
  // The product may land a hair above a whole rank (0.99 is not exact).
  double rank = std::ceil(share * static_cast<double>(sorted.size()) - 1e-9);
  rank = std::min(std::max(rank, 1.0), static_cast<double>(sorted.size()));
  return sorted[static_cast<size_t>(rank) - 1];
}

PoseLatency PoseLatencies(const std::vector<KitFrame>& frames, const std::vector<HostPose>& poses) {
  std::unordered_map<uint64_t, std::vector<KitClock::time_point>> calls;
  for (const KitFrame& frame : frames) {
    // Frames marked afterClose are left out, so no pose is measured against them.
    if (!frame.afterClose) {
      calls[frame.thread].push_back(frame.time);
    }
  }
  std::vector<double> latencies;
  for (const HostPose& pose : poses) {
    const auto thread = calls.find(pose.thread);
    if (thread == calls.end()) {
      continue;
    }
    const std::vector<KitClock::time_point>& times = thread->second;
    // upper_bound finds the first frame later than the pose, so the frame before it is the latest
    // one at or before the pose on that thread. A pose on a thread with no frames, or before its
    // first frame, is skipped.
    const auto after = std::upper_bound(times.begin(), times.end(), pose.time);
    if (after == times.begin()) {
      continue;
    }
    latencies.push_back(std::chrono::duration<double>(pose.time - *(after - 1)).count());
  }
  std::sort(latencies.begin(), latencies.end());
  PoseLatency latency;
  latency.poses = latencies.size();
  latency.median = NearestRank(latencies, 0.5);
  latency.p99 = NearestRank(latencies, 0.99);
  // With no measured poses, every figure is 0.
  latency.longest = latencies.empty() ? 0.0 : latencies.back();
  return latency;
}

std::vector<TrackSample> PlotSamples(const std::vector<KitFrame>& frames,
                                     const std::vector<HostPose>& poses,
                                     KitClock::time_point start) {
  Track track;
  const HostPose* last[2] = {nullptr, nullptr};
  size_t next = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const KitFrame& frame = frames[i];
    if (frame.afterClose) {
      continue;
    }
    // The poses made of this frame reached the host before the next one came.
    const bool final = i + 1 == frames.size();
    // Poses earlier than the next frame belong to this frame, and the final frame takes all the
    // poses that remain. frames[i + 1] is read only when this frame is not the last.
    while (next < poses.size() && (final || poses[next].time < frames[i + 1].time)) {
      last[poses[next].hand] = &poses[next];
      ++next;
    }
    // Frames that come before either hand's first pose give no sample.
    if (last[kLeft] == nullptr && last[kRight] == nullptr) {
      continue;
    }
    TrackSample sample;
    // Frames earlier than the start are placed at 0 s.
    sample.seconds = std::max(0.0, Seconds(frame.time, start));
    sample.turned = frame.turned;
    // The host's coordinates: the driver hands positions over as (x, y, -z).
    sample.head[0] = frame.head[0];
    sample.head[1] = frame.head[1];
    sample.head[2] = -frame.head[2];
    for (int hand = 0; hand < 2; ++hand) {
      // A hand with no pose yet is left as TrackSample starts it.
      if (last[hand] == nullptr) {
        continue;
      }
      sample.valid[hand] = last[hand]->Tracked();
      for (int k = 0; k < 3; ++k) {
        sample.hand[hand][k] = last[hand]->position[k];
      }
    }
    track.Add(sample);
  }
  return track.Samples();
}

}  // namespace sim
