// The built-in motion of the stand-in runtime: a person standing with the
// head at about 1.6 m, both hands moving in front of it, buttons and pad used
// in a repeating cycle, and a few seconds of turn-around in every cycle.
#pragma once

#include <cstdint>

#include "qiro_runtime.h"
#include "qiro_standin.h"

namespace qiro_standin {

// Frames are spaced by this much motion time whatever the delivery pace, so
// frame n always shows the same pose.
constexpr double kSyntheticStepSeconds = 1.0 / kQiroStandinMotionFramesPerSecond;

// The turn-around phase inside the motion's cycle (kQiroStandinMotionCycleSeconds).
constexpr double kSyntheticTurnBeginSeconds = 12.0;
constexpr double kSyntheticTurnEndSeconds = 16.0;

// Frame number `index` of the motion (all bytes written).
void SyntheticFrame(uint64_t index, TrackingFrame* frame);

}  // namespace qiro_standin
