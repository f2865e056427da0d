/*
 * Asks about the terminal through isatty and ioctl, and moves the cursor with an ANSI escape
 * sequence.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal.h"

namespace os {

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
    // ESC[nA moves up n lines and \r returns to the first column; it goes through `out` in order,
    // so no flush is needed.
    std::fprintf(out, "\x1b[%dA\r", lines);
  }
}

}  // namespace os
