// Puts qiro_sim between the loaded driver and the kit's qiroRuntime library
// (kit_calls.h), and names a crash inside that library. One file per
// system: kit_guard_windows.cpp; kit_guard_posix.cpp, where the native
// build, which runs only the project's stand-in, watches nothing.
#pragma once

#include <string>

namespace sim {

// The driver loaded from `driverPath` calls the six functions of its
// qiroRuntime library through kit_calls' wrappers from now on, and a crash
// whose address lies in that library or in a DLL it brought beside it (or in
// a system DLL, during a call into the library) ends the process with
// status 1 and one line saying which function crashed. False, with `why`,
// when this cannot be done: the driver then runs unwatched.
bool GuardKitCalls(const std::string& driverPath, std::string* why);

// Ends the process at once with `status`: no library's unloading code runs,
// since a library stuck in a call could hold that up for good.
[[noreturn]] void EndProcessNow(int status);

}  // namespace sim
