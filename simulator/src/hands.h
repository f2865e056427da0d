// The two hands, as indices into the simulator's per-hand arrays.
#pragma once

namespace sim {

constexpr int kLeft = 0;
constexpr int kRight = 1;

inline const char* HandName(int hand) { return hand == kLeft ? "left" : "right"; }

}  // namespace sim
