/*
 * Keeps a thinned record of per-frame samples and reads the turn-arounds out of it. Track::Add
 * stays under a fixed capacity by halving what it holds and doubling its stride, so the kept
 * samples stay evenly spaced over the whole run. AnalyseTurns groups consecutive turned samples
 * into phases and averages each hand's x-z offset from the head, before and while turned, to judge
 * whether turning mirrored the hands.
 */
#include "run/track.h"

#include <cmath>

namespace sim {

// Below 2, halving could not free a slot, because one sample halved still keeps one.
Track::Track(size_t capacity) : capacity_(capacity < 2 ? 2 : capacity) {}

void Track::Add(const TrackSample& sample) {
  // `offered_` counts every call, kept or not, so `index` is the sample's position in the full
  // stream.
  const uint64_t index = offered_++;
  if (index % stride_ != 0) {
    return;
  }
  if (samples_.size() >= capacity_) {
    size_t kept = 0;
    // The kept samples, at stored indices 0, 2 and 4, are stream multiples of twice the old
    // stride. For example, with capacity 4 and samples 0 to 3 stored, offering 4 keeps 0 and 2 and
    // then stores 4.
    for (size_t i = 0; i < samples_.size(); i += 2) {
      samples_[kept++] = samples_[i];
    }
    samples_.resize(kept);
    stride_ *= 2;
    // The offered sample passed the old stride but may fail the doubled one: with stride 2
    // becoming 4, sample 6 is dropped.
    if (index % stride_ != 0) {
      return;
    }
  }
  samples_.push_back(sample);
}

TurnReport AnalyseTurns(const std::vector<TrackSample>& samples) {
  TurnReport report;
  double sums[2][2][2] = {};  // hand, before/turned, x/z
  for (size_t i = 0; i < samples.size(); ++i) {
    const TrackSample& sample = samples[i];
    if (sample.turned) {
      // A turned sample starts a new phase unless it directly follows the current phase's last
      // sample, so any unturned sample in between splits the phases.
      if (report.phases.empty() || report.phases.back().last + 1 != i) {
        TurnPhase phase;
        phase.first = i;
        for (int k = 0; k < 3; ++k) {
          phase.centre[k] = sample.head[k];
        }
        report.phases.push_back(phase);
      }
      report.phases.back().last = i;
    }
    // back() exists here because a turned sample has just opened or extended a phase.
    const float* origin = sample.turned ? report.phases.back().centre : sample.head;
    for (int hand = 0; hand < 2; ++hand) {
      if (!sample.valid[hand]) {
        continue;
      }
      const int side = sample.turned ? 1 : 0;
      // Only x and z are summed, indices 0 and 2, which is the view from above.
      sums[hand][side][0] += static_cast<double>(sample.hand[hand][0]) - origin[0];
      sums[hand][side][1] += static_cast<double>(sample.hand[hand][2]) - origin[2];
      if (sample.turned) {
        ++report.hand[hand].turnedCount;
      } else {
        ++report.hand[hand].beforeCount;
      }
    }
  }
  for (int hand = 0; hand < 2; ++hand) {
    HandTurn& turn = report.hand[hand];
    if (turn.beforeCount == 0 || turn.turnedCount == 0) {
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      turn.before[k] = sums[hand][0][k] / static_cast<double>(turn.beforeCount);
      turn.turned[k] = sums[hand][1][k] / static_cast<double>(turn.turnedCount);
    }
    // Mirrored through the vertical axis at the head: the turned offset
    // points the opposite way (within 30 degrees) at a similar distance.
    const double lengthBefore = std::hypot(turn.before[0], turn.before[1]);
    const double lengthTurned = std::hypot(turn.turned[0], turn.turned[1]);
    // An offset under 2 cm is too short to give a direction, so `mirrored` stays false.
    if (lengthBefore < 0.02 || lengthTurned < 0.02) {
      continue;
    }
    // The negated, normalised dot product is 1 when `turned` points exactly opposite `before`. For
    // example, (0.3, -0.2) against (-0.3, 0.2) gives 1 with a ratio of 1, so the hand is mirrored.
    const double cosine = -(turn.before[0] * turn.turned[0] + turn.before[1] * turn.turned[1]) /
                          (lengthBefore * lengthTurned);
    const double ratio = lengthTurned / lengthBefore;
    turn.mirrored =
        cosine > std::cos(30.0 * 3.14159265358979323846 / 180.0) && ratio > 0.5 && ratio < 2.0;
  }
  return report;
}

}  // namespace sim
