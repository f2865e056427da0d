#include "run/jitter.h"

#include <cmath>

#include "hands.h"
#include "synthetic_motion.h"

namespace sim {
namespace {

constexpr int kStepsPerFrame = 8;
constexpr int kMaxLagFrames = 8;

struct Spread {
  uint64_t count = 0;
  double rms = 0.0;
};

// The poses' spread around the path `shift` frames earlier, over the frames
// that every shift can use.
Spread SpreadAt(const std::vector<PathSample>& samples, double shift) {
  double sum[3] = {0, 0, 0};
  double squares = 0.0;
  uint64_t count = 0;
  for (size_t k = kMaxLagFrames + 1; k < samples.size(); ++k) {
    const double at = static_cast<double>(k) - shift;
    const size_t below = static_cast<size_t>(std::floor(at));
    const double f = at - static_cast<double>(below);
    const PathSample& lo = samples[below];
    const PathSample& hi = samples[below + 1 < samples.size() ? below + 1 : below];
    if (!samples[k].posed || !lo.onPath || !hi.onPath) {
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      const double r = samples[k].pose[i] - (lo.path[i] * (1.0 - f) + hi.path[i] * f);
      sum[i] += r;
      squares += r * r;
    }
    ++count;
  }
  Spread spread;
  spread.count = count;
  if (count != 0) {
    double mean = 0.0;
    for (double s : sum) {
      mean += (s / count) * (s / count);
    }
    const double variance = squares / count - mean;
    spread.rms = variance > 0.0 ? std::sqrt(variance) : 0.0;
  }
  return spread;
}

}  // namespace

JitterReport MeasureJitter(const std::vector<PathSample>& samples, double frameSeconds) {
  JitterReport report;
  Spread best = SpreadAt(samples, 0.0);
  int bestStep = 0;
  if (best.count == 0) {
    return report;
  }
  for (int step = 1; step <= kMaxLagFrames * kStepsPerFrame; ++step) {
    const Spread spread = SpreadAt(samples, static_cast<double>(step) / kStepsPerFrame);
    // Strictly better only: a motionless stretch fits every shift alike.
    if (spread.count != 0 && spread.rms < best.rms - 1e-12) {
      best = spread;
      bestStep = step;
    }
  }
  report.frames = best.count;
  report.jitterMm = best.rms * 1e3;
  report.lagMs = static_cast<double>(bestStep) / kStepsPerFrame * frameSeconds * 1e3;
  return report;
}

std::vector<PathSample> SyntheticPathSamples(const std::vector<KitFrame>& frames,
                                             const std::vector<HostPose>& poses, int hand) {
  std::vector<PathSample> samples(frames.size());
  // While turned around the driver mirrors the hands, and the smoothing
  // takes a while to follow the jump back: neither is jitter.
  constexpr size_t kAfterTurn = 90;
  size_t turnedUntil = 0;  // frames below this one count as turned
  size_t next = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const KitFrame& frame = frames[i];
    PathSample& sample = samples[i];
    // The poses made of this frame reached the host before the next one came.
    const bool final = i + 1 == frames.size();
    while (next < poses.size() && (final || poses[next].time < frames[i + 1].time)) {
      const HostPose& pose = poses[next++];
      if (pose.hand == hand && pose.thread == frame.thread && pose.time >= frame.time &&
          pose.Tracked()) {
        sample.posed = true;
        for (int k = 0; k < 3; ++k) {
          sample.pose[k] = pose.position[k];
        }
      }
    }
    if (frame.turned) {
      turnedUntil = i + 1 + kAfterTurn;
    }
    if (frame.afterClose || i < turnedUntil) {
      sample.posed = false;
      continue;
    }
    TrackingFrame motion;
    qiro_standin::SyntheticFrame(i, &motion);
    bool same = true;
    for (int k = 0; k < 3; ++k) {
      same = same && std::fabs(motion.headPosition[k] - frame.head[k]) < 1e-6f;
    }
    if (!same) {
      // Not the motion's frame i (a second link starts it over): unknown.
      sample.posed = false;
      continue;
    }
    const QiroControllerRecord& record = hand == kLeft ? motion.left : motion.right;
    sample.onPath = true;
    // The host's axes: the driver hands positions over as (x, y, -z).
    sample.path[0] = record.position[0];
    sample.path[1] = record.position[1];
    sample.path[2] = -static_cast<double>(record.position[2]);
  }
  return samples;
}

}  // namespace sim
