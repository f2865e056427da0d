// The CPU time this process has used, for the programs that measure their own
// cost (the watchdog's CPU meter). One file per system
// (process_time_windows.cpp, process_time_posix.cpp).
#pragma once

namespace os {

// User plus kernel time of this process so far, in seconds, over all its
// threads; 0 when the system cannot say (os.h).
double ProcessCpuSeconds();

}  // namespace os
