// Puts qiro_sim between the loaded driver and the kit's qiroRuntime library
// (kit_calls.h), and names a crash inside that library. One file per
// system: kit_guard_windows.cpp; kit_guard_posix.cpp, where the native
// build, which runs only the project's stand-in, watches nothing.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The driver loaded from `driverPath` calls the six functions of its
// qiroRuntime library through kit_calls' wrappers from now on, and a crash
// whose address lies in that library or in a DLL it brought beside it (or in
// a system DLL, during a call into the library) ends the process with
// status 1 and one line saying which function crashed. False, with `why`,
// when this cannot be done: the driver then runs unwatched.
bool GuardKitCalls(const std::string& driverPath, std::string* why);

// The system's id of the calling thread, for telling later whether a kit's
// delivery thread still runs; 0 where the calls are not watched.
uint64_t KitThreadId();
// Whether the thread with that id (KitThreadId) still runs.
bool KitThreadRuns(uint64_t id);

// Holds off the end of the process that a crash in the kit's library
// brings (its line and status 1), or waits for it: called before the run's
// last line, so that a kit thread crashing meanwhile cannot write a line of
// its own beside it or end the process with another status.
void HoldProcessEnd();

// Ends the process at once with `status`: no library's unloading code runs,
// since a library stuck in a call could hold that up for good.
[[noreturn]] void EndProcessNow(int status);

}  // namespace sim
