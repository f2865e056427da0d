/*
 * Implements the platform calls for POSIX: terminal checks and width query standard output's
 * descriptor, the cursor moves by ANSI escape, and paths pass through unchanged.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <thread>

#include "platform.h"

namespace sim {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

int TerminalWidth() {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

void CursorUp(std::FILE* out, int lines) {
  if (lines > 0) {
    // Moves up by `lines` lines, then carriage-returns to the first column. A zero or negative
    // count writes nothing.
    std::fprintf(out, "\x1b[%dA\r", lines);
  }
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::string CRuntimePath(const std::string& path) { return path; }

}  // namespace sim
