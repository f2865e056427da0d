// The operating-system services that only the driver needs, each behind a
// narrow function implemented once per platform (platform_windows.cpp,
// platform_posix.cpp): the file log, the key poll and the frame clock. The
// services it shares with the other components (its watchdog's thread among
// them) are in src/os.
#pragma once

#include <cstdint>
#include <fstream>

namespace qiro {
namespace platform {

// Opens the fixed-path file log for writing (created or emptied, shared with
// other processes). A stream that cannot be opened is left failed.
void OpenFileLog(std::ofstream& stream);

// The platform's key state for a virtual-key code: bit 0 set means the key
// has been pressed since the previous query.
int16_t AsyncKeyState(int virtualKey);

// A monotonic clock in milliseconds, cheap enough for every tracking frame:
// a coarse one (its ticks are a few milliseconds apart), which is plenty for
// telling a stopped kit from a running one.
int64_t MonotonicMilliseconds();

}  // namespace platform
}  // namespace qiro
