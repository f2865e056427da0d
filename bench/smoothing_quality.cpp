// What the pose smoothing does to a jittery kit: the stand-in's synthetic
// motion with noise of a given size (fixed seed) through the driver's One
// Euro filter with given parameters, against the noise-free motion. Prints,
// per hand, the jitter before and after (the spread of the poses around the
// noise-free path at the same frame, around it at the filter's lag, and of
// the frame-to-frame steps) and the lag (the shift of the noise-free path
// that fits the filtered poses best).
//   smoothing_quality [noise mm = 2] [min cutoff = 2] [beta = 30] [derivative cutoff = 1]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "pose_filter.h"
#include "synthetic_motion.h"

namespace {

constexpr int kFrames = 90 * 60;  // one minute of motion
constexpr int kSettle = 90;       // the first second is the filter's start

struct Point {
  double v[3];
};

double Distance(const Point& a, const Point& b) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    sum += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
  }
  return std::sqrt(sum);
}

// The noise-free path `shift` frames earlier (linear between frames).
Point PathAt(const std::vector<Point>& path, int k, double shift) {
  const double at = k - shift;
  const int below = static_cast<int>(std::floor(at));
  const double f = at - below;
  Point p;
  for (int i = 0; i < 3; ++i) {
    p.v[i] = path[below].v[i] * (1.0 - f) + path[below + 1].v[i] * f;
  }
  return p;
}

double Spread(const std::vector<Point>& poses, const std::vector<Point>& path, double shift) {
  double sum = 0.0;
  int n = 0;
  for (int k = kSettle; k < kFrames - 1; ++k) {
    const double d = Distance(poses[k], PathAt(path, k, shift));
    sum += d * d;
    ++n;
  }
  return std::sqrt(sum / n);
}

double StepSpread(const std::vector<Point>& poses, const std::vector<Point>& path) {
  double sum = 0.0;
  int n = 0;
  for (int k = kSettle; k < kFrames; ++k) {
    for (int i = 0; i < 3; ++i) {
      const double d =
          (poses[k].v[i] - poses[k - 1].v[i]) - (path[k].v[i] - path[k - 1].v[i]);
      sum += d * d;
    }
    ++n;
  }
  return std::sqrt(sum / n);
}

}  // namespace

int main(int argc, char** argv) {
  const double noise = (argc > 1 ? std::atof(argv[1]) : 2.0) / 1000.0;
  qiro::SmoothingParameters parameters;
  if (argc > 2) parameters.minCutoffHz = static_cast<float>(std::atof(argv[2]));
  if (argc > 3) parameters.beta = static_cast<float>(std::atof(argv[3]));
  if (argc > 4) parameters.derivativeCutoffHz = static_cast<float>(std::atof(argv[4]));
  const qiro::SmoothingCoefficients coefficients =
      qiro::MakeSmoothingCoefficients(parameters, qiro::kKitFrameSeconds);
  std::printf("noise %.1f mm per axis (seed 1), smoothing min cutoff %g Hz, beta %g, "
              "derivative cutoff %g Hz; %d frames at 90/s\n",
              noise * 1000.0, parameters.minCutoffHz, parameters.beta,
              parameters.derivativeCutoffHz, kFrames);

  std::mt19937 random(1);
  std::normal_distribution<double> gauss(0.0, noise);
  const char* names[2] = {"left", "right"};
  for (int hand = 0; hand < 2; ++hand) {
    std::vector<Point> path(kFrames), raw(kFrames), smoothed(kFrames);
    qiro::PoseFilter filter;
    for (int k = 0; k < kFrames; ++k) {
      TrackingFrame frame;
      qiro_standin::SyntheticFrame(static_cast<uint64_t>(k), &frame);
      const QiroControllerRecord& record = hand == 0 ? frame.left : frame.right;
      float position[3];
      for (int i = 0; i < 3; ++i) {
        path[k].v[i] = record.position[i];
        position[i] = static_cast<float>(record.position[i] + gauss(random));
        raw[k].v[i] = position[i];
      }
      float rotation[4] = {record.rotation[3], record.rotation[0], record.rotation[1],
                           record.rotation[2]};
      filter.Apply(coefficients, position, rotation);
      for (int i = 0; i < 3; ++i) {
        smoothed[k].v[i] = position[i];
      }
    }
    // The lag: the shift (in eighths of a frame, up to 8 frames) that fits best.
    double lag = 0.0, best = Spread(smoothed, path, 0.0);
    for (int s = 1; s <= 64; ++s) {
      const double spread = Spread(smoothed, path, s / 8.0);
      if (spread < best) {
        best = spread;
        lag = s / 8.0;
      }
    }
    const double rawSpread = Spread(raw, path, 0.0);
    const double rawSteps = StepSpread(raw, path);
    const double steps = StepSpread(smoothed, path);
    std::printf("%-5s jitter around the path %.2f mm -> %.2f mm (%.2f mm at the lag, %.2fx); "
                "frame-to-frame %.2f mm -> %.2f mm (%.2fx); lag %.1f ms\n",
                names[hand], rawSpread * 1000.0, Spread(smoothed, path, 0.0) * 1000.0,
                best * 1000.0, best / rawSpread, rawSteps * 1000.0, steps * 1000.0,
                steps / rawSteps, lag * 1000.0 / 90.0);
  }
  return 0;
}
