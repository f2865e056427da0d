// The provider's two controller pointers, which the tracking bridge reads on
// every frame. The host's thread stores a controller only once it is fully
// built (release); the tracking thread loads them (acquire), so a non-null
// pointer always leads to a whole controller.
#pragma once

#include <atomic>

#include "controller.h"

namespace qiro {

struct ControllerSlots {
  std::atomic<QIROTrackedDevice*> left{nullptr};
  std::atomic<QIROTrackedDevice*> right{nullptr};
};

}  // namespace qiro
