// The library's process-wide objects and the factory that hands them out.
#pragma once

#include <cstdint>

namespace qiro {

class QIROServerDriver;
class CClientDriver;
class QiroDevManager;
struct ControllerSlots;

// The export HmdDriverFactory: the tracked device provider or the watchdog
// provider for their exact version texts; otherwise null, and 105 in
// returnCode when it is given.
void* DriverFactory(const char* interfaceName, int32_t* returnCode);

QIROServerDriver& ServerDriver();
CClientDriver& WatchdogProvider();

// The process-wide listener, in storage of its own that is never released
// (the tracked device provider creates it when it is built).
QiroDevManager* CreateListener(const ControllerSlots* controllers);

// The fixed-path file log: opened at library load, closed by the tracked
// device provider's destructor at unload.
void CloseFileLog();

}  // namespace qiro
