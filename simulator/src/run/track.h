// The hands' paths as the host saw them, with the head and the turn-around
// state of each frame, and what the turn-around did to the hands.
// Coordinates are the host's: the driver hands positions over as (x, y, -z),
// and the head is converted the same way, so that both fit together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hands.h"

namespace sim {

struct TrackSample {
  double seconds = 0.0;  // since the run began
  float head[3] = {0, 0, 0};
  bool turned = false;
  bool valid[2] = {false, false};
  float hand[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

// Keeps at most `capacity` samples: when full it drops every second sample
// and from then on keeps every second one offered (and so on), so a long or
// fast run still covers its whole length.
class Track {
 public:
  explicit Track(size_t capacity = 200000);
  void Add(const TrackSample& sample);
  const std::vector<TrackSample>& Samples() const { return samples_; }

 private:
  size_t capacity_;
  uint64_t stride_ = 1;
  uint64_t offered_ = 0;
  std::vector<TrackSample> samples_;
};

struct TurnPhase {
  size_t first = 0;  // sample indices, inclusive
  size_t last = 0;
  float centre[3] = {0, 0, 0};  // head at the phase's first sample
};

struct HandTurn {
  size_t beforeCount = 0;  // samples not turned
  size_t turnedCount = 0;
  // Mean offset from the head in x and z: not turned, from the head of the
  // same sample; turned, from the phase's centre.
  double before[2] = {0, 0};
  double turned[2] = {0, 0};
  bool mirrored = false;  // turned lies opposite before, about the head
};

struct TurnReport {
  std::vector<TurnPhase> phases;
  HandTurn hand[2];
};

TurnReport AnalyseTurns(const std::vector<TrackSample>& samples);

}  // namespace sim
