// The few operating-system calls of the simulator, one file per system
// (platform_windows.cpp, platform_posix.cpp).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace sim {

// Whether standard output is a terminal (a console on Windows) that the live
// view can redraw in place, or a file or pipe.
bool StdoutIsTerminal();

// Columns of the terminal; 80 when unknown.
int TerminalWidth();

// Moves the cursor `lines` lines up, to the first column. Flushes `out`
// first, since on Windows the cursor is moved by the console itself.
void CursorUp(std::FILE* out, int lines);

// Sleeps until the steady clock reaches `deadline` (without spinning).
void SleepUntil(std::chrono::steady_clock::time_point deadline);

// std::fopen for a path in UTF-8, the form qiro_sim's arguments take.
std::FILE* OpenFile(const std::string& path, const char* mode);

// A UTF-8 path as the C runtime's own fopen takes it (on Windows: in the
// ANSI code page), for the stand-in, which opens its trace file so.
std::string CRuntimePath(const std::string& path);

}  // namespace sim
