// All process-wide objects live in this one file, so that the language's
// in-file order of construction gives the load order below and its reverse
// gives the unload order:
//   load:   file log opened, tracked device provider built (it creates the
//           listener), watchdog provider ready;
//   unload: watchdog provider (nothing), tracked device provider (cleanup
//           steps once more, file log closed), file log stream destroyed.
// The interface cache and the log sink are constant-initialised atomics
// (host_context.cpp) and need no ordering.
#include <cstring>
#include <fstream>
#include <new>

#include "driver_entry.h"
#include "host_context.h"
#include "platform.h"
#include "provider.h"
#include "watchdog.h"

namespace qiro {
namespace {

struct FileLog {
  FileLog() { platform::OpenFileLog(stream); }
  std::ofstream stream;
};

// Owned by nobody and never destroyed: its bytes stay valid until the
// library is unloaded.
alignas(QiroDevManager) unsigned char g_listenerStorage[sizeof(QiroDevManager)];

FileLog g_fileLog;
QIROServerDriver g_serverDriver;
CClientDriver g_watchdogProvider;

}  // namespace

QiroDevManager* CreateListener(const ControllerSlots* controllers) {
  return new (g_listenerStorage) QiroDevManager(controllers);
}

void CloseFileLog() {
  if (g_fileLog.stream.is_open()) {
    g_fileLog.stream.close();
  }
}

QIROServerDriver& ServerDriver() { return g_serverDriver; }
CClientDriver& WatchdogProvider() { return g_watchdogProvider; }

void* DriverFactory(const char* interfaceName, int32_t* returnCode) {
  if (interfaceName != nullptr) {
    if (std::strcmp(interfaceName, vr::kServerTrackedDeviceProviderVersion) == 0) {
      return static_cast<vr::IServerTrackedDeviceProvider*>(&g_serverDriver);
    }
    if (std::strcmp(interfaceName, vr::kWatchdogProviderVersion) == 0) {
      return static_cast<vr::IVRWatchdogProvider*>(&g_watchdogProvider);
    }
  }
  if (returnCode != nullptr) {
    *returnCode = vr::kInitInterfaceNotFound;
  }
  return nullptr;
}

}  // namespace qiro
