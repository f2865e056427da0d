/*
 * Sums the kernel and user times that GetProcessTimes reports for this process.
 */
#include <windows.h>

#include <cstdint>

#include "process_time.h"

namespace os {

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    return 0.0;
  }
  auto ticks = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  // FILETIME counts 100-nanosecond ticks, so 1e-7 scales to seconds: 25,000,000 ticks are 2.5 s.
  return (ticks(kernel) + ticks(user)) * 1e-7;
}

}  // namespace os
