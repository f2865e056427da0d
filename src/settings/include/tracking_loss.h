// The tracking-loss limit's default, kept once for every part that uses it:
// the settings' default for tracking_loss_ms, the driver's limit without a
// settings file, and qiro_sim's reading of a gap between frames as a stop.
// README.md's mentions of it are compared with this by scripts/check-docs.sh.
#pragma once

#include <cstdint>

namespace qiro {

// How long the kit may send no frame before both controllers are reported
// out of range, by default.
constexpr uint32_t kDefaultTrackingLossMs = 500;

}  // namespace qiro
