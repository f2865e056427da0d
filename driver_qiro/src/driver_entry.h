// The library's process-wide objects and the factory that hands them out.
#pragma once

#include <cstdint>

namespace qiro {

class QIROServerDriver;
class CClientDriver;

// The export HmdDriverFactory: the tracked device provider or the watchdog
// provider for their exact version texts; otherwise null, and 105 in
// returnCode when it is given.
void* DriverFactory(const char* interfaceName, int32_t* returnCode);

QIROServerDriver& ServerDriver();
CClientDriver& WatchdogProvider();

}  // namespace qiro
