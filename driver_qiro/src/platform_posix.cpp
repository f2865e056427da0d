// POSIX builds serve the tests under sanitizers: there is no keyboard to poll
// and no file log to keep.
#include <sys/stat.h>
#include <time.h>

#include "platform.h"

namespace qiro {
namespace platform {

void OpenFileLog(std::ofstream&) {
  // The log's path is a Windows drive path and the file is never written;
  // a native build leaves the stream closed rather than litter the disk.
}

int16_t AsyncKeyState(int) { return 0; }

int64_t MonotonicMilliseconds() {
  timespec now{};
  // The coarse clock is read from memory the kernel keeps up to date, without
  // a system call.
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) {
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

FileStamp StampFile(const std::string& path) {
  FileStamp stamp;
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return stamp;
  }
  stamp.exists = true;
  stamp.size = static_cast<uint64_t>(status.st_size);
  stamp.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace platform
}  // namespace qiro
