// The jitter and lag of a run over the synthetic motion, on hand-made paths
// whose answers are known by construction.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "run/jitter.h"
#include "run/summary.h"

namespace sim {
namespace {

constexpr double kFrame = 1.0 / 90.0;

// A curved path (a straight one would fit any delay once the constant
// offset is taken out): x = 10 cm * sin(0.2 k), y = 1 m, z = 5 cm * cos(0.2 k).
std::vector<PathSample> CurvedPath(int frames) {
  std::vector<PathSample> samples(frames);
  for (int k = 0; k < frames; ++k) {
    samples[k].onPath = true;
    samples[k].path[0] = 0.10 * std::sin(0.2 * k);
    samples[k].path[1] = 1.0;
    samples[k].path[2] = 0.05 * std::cos(0.2 * k);
  }
  return samples;
}

struct Case {
  const char* name;
  int delayFrames;   // the poses are the path this many frames earlier
  double offset[3];  // plus this constant offset (m)
  double alternate;  // plus +this, -this, ... on x (m)
  double jitterMm;
  double lagMs;
};

TEST(JitterTest, FindsTheDelayAndTheSpreadAroundThePath) {
  const Case cases[] = {
      {"poses on the path", 0, {0, 0, 0}, 0.0, 0.0, 0.0},
      {"two frames behind", 2, {0, 0, 0}, 0.0, 0.0, 22.222},
      {"five frames behind", 5, {0, 0, 0}, 0.0, 0.0, 55.556},
      {"2 mm either side", 0, {0, 0, 0}, 0.002, 2.0, 0.0},
      {"offset hand, 1 mm either side", 0, {0.03, -0.02, 0.05}, 0.001, 1.0, 0.0},
      {"behind and shaking", 3, {0, 0, 0}, 0.0005, 0.5, 33.333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PathSample> samples = CurvedPath(400);
    const std::vector<PathSample> path = samples;
    for (int k = 0; k < 400; ++k) {
      const PathSample& from = path[k >= c.delayFrames ? k - c.delayFrames : 0];
      samples[k].posed = true;
      for (int i = 0; i < 3; ++i) {
        samples[k].pose[i] = from.path[i] + c.offset[i];
      }
      samples[k].pose[0] += (k % 2 == 0 ? 1 : -1) * c.alternate;
    }
    const JitterReport report = MeasureJitter(samples, kFrame);
    EXPECT_EQ(report.frames, 400u - 9u);
    EXPECT_NEAR(report.jitterMm, c.jitterMm, 0.01);
    EXPECT_NEAR(report.lagMs, c.lagMs, 0.01);
  }
}

TEST(JitterTest, SkipsFramesWithoutAPoseOrAPath) {
  std::vector<PathSample> samples = CurvedPath(100);
  for (int k = 0; k < 100; ++k) {
    samples[k].posed = true;
    for (int i = 0; i < 3; ++i) {
      samples[k].pose[i] = samples[k].path[i];
    }
  }
  // A lost pose far off, and a frame of unknown path (a pose there would be
  // measured against nothing).
  samples[40].posed = false;
  samples[40].pose[0] = 5.0;
  samples[60].onPath = false;
  samples[60].pose[0] = 5.0;
  const JitterReport report = MeasureJitter(samples, kFrame);
  EXPECT_NEAR(report.jitterMm, 0.0, 1e-9);
  EXPECT_NEAR(report.lagMs, 0.0, 1e-9);
  EXPECT_LT(report.frames, 100u - 9u - 1u);
}

TEST(JitterTest, TooFewFramesSayNothing) {
  for (int frames : {0, 1, 9}) {
    SCOPED_TRACE(frames);
    std::vector<PathSample> samples = CurvedPath(frames);
    for (PathSample& s : samples) {
      s.posed = true;
    }
    EXPECT_EQ(MeasureJitter(samples, kFrame).frames, 0u);
  }
}

}  // namespace
}  // namespace sim

// Settings that move the hands off the kit's path in ways the measure does
// not undo give no figure, only the reason: a swapped hand held against the
// other hand's path would show metres of "jitter".
namespace {
TEST(JitterSummary, SettingsThatMoveTheHandsOffThePathGiveNoFigure) {
  sim::RunReport report;
  report.pathMeasured = true;
  report.jitter[0].frames = 100;
  report.jitter[0].jitterMm = 350.0;
  report.jitter[1] = report.jitter[0];
  report.pathNotComparable = "swap_hands is on";
  const std::string text = sim::FormatSummary(report, {}, sim::TurnReport());
  EXPECT_NE(text.find("  left  jitter     not measured (swap_hands is on)\n"
                      "  right jitter     not measured (swap_hands is on)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("350"), std::string::npos) << text;
}
}  // namespace
