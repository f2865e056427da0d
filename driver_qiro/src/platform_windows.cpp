#include <windows.h>

#include "platform.h"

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

}  // namespace platform
}  // namespace qiro
