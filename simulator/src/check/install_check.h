// qiro_sim's checks of an installation, run without starting the driver.
#pragma once

#include <string>

namespace sim {

// --check: the path registry (`registryPath`, or the user's own when empty),
// the registered driver folders, the driver library and what it imports,
// qiroRuntime.dll and the input profile. One line per check on standard
// output (a console shows names outside ASCII as they are); 0 when every
// check passes, 1 otherwise.
int RunInstallCheck(const std::string& registryPath);

// The same check, its lines (and the closing line) added to `text` instead
// of printed; the same status.
int InstallCheckText(const std::string& registryPath, std::string* text);

// --check-runtime: whether `path` is a 64-bit qiroRuntime.dll with its six
// functions, and the DLLs it needs from its own folder are there and usable.
// The verdict's line on standard output, then (when it is usable) the file
// name of each such DLL, one a line: what the installer copies beside the
// driver with it. 0 when it is usable, 1 otherwise (one line, the problem).
int RunRuntimeCheck(const std::string& path);

}  // namespace sim
