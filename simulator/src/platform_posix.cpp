#include <unistd.h>

#include <thread>

#include "platform.h"

namespace sim {

Console SetUpConsole() { return isatty(STDOUT_FILENO) != 0 ? Console::kAnsi : Console::kNone; }

void SleepUntil(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

}  // namespace sim
