// The operating-system services that only the driver needs, each behind a
// narrow function implemented once per platform (platform_windows.cpp,
// platform_posix.cpp): the file log, the key poll and the frame clock. The
// services it shares with the other components (its watchdog's thread among
// them) are in src/os.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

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

// What a file looks like from outside, enough to tell that it changed: an
// editor's save changes its size or its time of last writing (to the
// file system's finest tick), a delete removes it.
struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  int64_t modified = 0;  // in the file system's own unit
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && modified == other.modified;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The file at `path` (UTF-8) as it is now; one status query, no opening.
// A path that cannot be looked at reads as a missing file.
FileStamp StampFile(const std::string& path);

}  // namespace platform
}  // namespace qiro
