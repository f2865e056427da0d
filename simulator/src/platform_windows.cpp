#include <windows.h>

#include <string>

#include "platform.h"
#include "wait_timer.h"
#include "windows_text.h"

namespace sim {

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) &&
      info.srWindow.Right > info.srWindow.Left) {
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
  return 80;
}

void CursorUp(std::FILE* out, int lines) {
  // The console's own cursor call works in every Windows console (and in
  // wine's), where ANSI sequences may not.
  std::fflush(out);
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (lines <= 0 || !GetConsoleScreenBufferInfo(console, &info)) {
    return;
  }
  COORD position = info.dwCursorPosition;
  position.X = 0;
  position.Y = static_cast<SHORT>(position.Y > lines ? position.Y - lines : 0);
  SetConsoleCursorPosition(console, position);
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  // The thread library's sleep_until rounds waits down to whole milliseconds
  // and spins out the rest; the shared wait timer sleeps to the 90 Hz tick.
  const auto remaining = deadline - std::chrono::steady_clock::now();
  const long long ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count() / 100;
  if (ticks <= 0) {
    return;
  }
  thread_local os::WaitTimer timer;  // one per sleeping thread
  timer.Sleep100ns(ticks);
}

using os::Widen;

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::string CRuntimePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace sim
