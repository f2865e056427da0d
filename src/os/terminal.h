// The terminal (a console on Windows) that a live view redraws in place. One
// file per system (terminal_windows.cpp, terminal_posix.cpp).
#pragma once

#include <cstdio>

namespace os {

// Whether standard output is a terminal (a console on Windows) that can be
// redrawn in place, or a file or pipe.
bool StdoutIsTerminal();

// Columns of the terminal; 80 when unknown.
int TerminalWidth();

// Moves the cursor `lines` lines up, to the first column. Flushes `out`
// first, since on Windows the cursor is moved by the console itself.
void CursorUp(std::FILE* out, int lines);

}  // namespace os
