/*
 * Turns backslashes into slashes before fopen, and ends the process with _exit, which skips atexit
 * handlers and stdio flushing.
 */
#include <unistd.h>

#include "fault_platform.h"

namespace faults {

std::FILE* OpenForWritingSharedReading(const std::string& path) {
  std::string system = path;
  for (char& c : system) {
    if (c == '\\') {
      c = '/';
    }
  }
  return std::fopen(system.c_str(), "w");
}

void EndAbruptly(unsigned code) { _exit(static_cast<int>(code)); }

}  // namespace faults
