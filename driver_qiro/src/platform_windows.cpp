#include <windows.h>

#include "platform.h"
#include "windows_text.h"

namespace qiro {
namespace platform {

void OpenFileLog(std::ofstream& stream) {
  // The C runtime opens files without sharing restrictions, so other
  // processes may read and write the log meanwhile.
  stream.open("E:\\WindowsSDK\\outQiroHand.txt", std::ios::out | std::ios::trunc);
}

int16_t AsyncKeyState(int virtualKey) { return static_cast<int16_t>(GetAsyncKeyState(virtualKey)); }

// The tick count is read from memory the system keeps up to date; its ticks
// are 10 to 16 ms apart.
int64_t MonotonicMilliseconds() { return static_cast<int64_t>(GetTickCount64()); }

FileStamp StampFile(const std::string& path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() ||
      GetFileAttributesExW(os::Widen(path).c_str(), GetFileExInfoStandard, &data) == 0 ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return stamp;
  }
  stamp.exists = true;
  stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.modified = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                        data.ftLastWriteTime.dwLowDateTime);  // 100 ns ticks
  return stamp;
}

}  // namespace platform
}  // namespace qiro
