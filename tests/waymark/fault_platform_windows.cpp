/*
 * Windows helpers for the fault tests: open a file for writing that others may still read, and end
 * the process at once.
 */
#include <windows.h>

#include <share.h>

#include "fault_platform.h"
#include "windows_text.h"

namespace faults {

std::FILE* OpenForWritingSharedReading(const std::string& path) {
  return _wfsopen(os::Widen(path).c_str(), L"w", _SH_DENYWR);
}

void EndAbruptly(unsigned code) {
  TerminateProcess(GetCurrentProcess(), code);
  for (;;) {
  }
}

}  // namespace faults
