// How far the host's poses stray from the stand-in's noise-free synthetic
// motion (run with --noise): each hand's jitter around the motion's path and
// the lag that the driver's smoothing adds, so that smoothing off and on can
// be compared on one shaking kit.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit_observation.h"
#include "run/host_poses.h"

namespace sim {

// One frame of the motion for one hand, in the host's axes (m).
struct PathSample {
  bool onPath = false;  // the noise-free position of this frame is known
  bool posed = false;   // the host received a tracked pose made of this frame
  double path[3] = {0, 0, 0};
  double pose[3] = {0, 0, 0};
};

struct JitterReport {
  uint64_t frames = 0;    // frames measured; 0: too few to say anything
  double jitterMm = 0.0;  // RMS distance of the poses around the path at the lag
  double lagMs = 0.0;     // how far behind the path the poses run
};

// The delay (up to 8 frames, in eighths of a frame of `frameSeconds`) that
// brings the poses closest to the path, and their spread around it there. A
// constant offset between the two (a hand offset of the settings) is no
// jitter and is taken out.
JitterReport MeasureJitter(const std::vector<PathSample>& samples, double frameSeconds);

// The samples of `hand` in a run over the synthetic motion: the kit's frame
// n is the motion's frame n (checked on the head, which the noise leaves
// alone), paired with the last pose of that hand made in the kit's call.
std::vector<PathSample> SyntheticPathSamples(const std::vector<KitFrame>& frames,
                                             const std::vector<HostPose>& poses, int hand);

}  // namespace sim
