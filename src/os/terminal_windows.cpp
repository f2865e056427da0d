#include <windows.h>

#include "terminal.h"

namespace os {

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

}  // namespace os
