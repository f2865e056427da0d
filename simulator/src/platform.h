// The few operating-system calls of the simulator, one file per system
// (platform_windows.cpp, platform_posix.cpp).
#pragma once

#include <chrono>

namespace sim {

enum class Console {
  kNone,  // standard output is a file or a pipe
  kPlain, // a terminal that only knows carriage returns
  kAnsi,  // a terminal that takes ANSI cursor sequences
};

// What standard output is; on Windows this also switches the console to
// ANSI sequences when it can.
Console SetUpConsole();

// Sleeps until the steady clock reaches `deadline` (without spinning).
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace sim
