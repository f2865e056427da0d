#include "threads.h"

#include <cstdint>

#include "wait_timer.h"

namespace os {

void PauseMilliseconds(unsigned milliseconds) {
  Pause100ns(static_cast<int64_t>(milliseconds) * 10000);
}

}  // namespace os
