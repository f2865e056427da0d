/*
 * Sums the user and kernel CPU time that getrusage reports for this process.
 */
#include <sys/resource.h>

#include "process_time.h"

namespace os {

double ProcessCpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) {
    return 0.0;
  }
  // Seconds and microseconds are added apart; a microsecond sum above a million still comes out
  // right after scaling.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace os
