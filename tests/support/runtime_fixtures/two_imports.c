/* A DLL shaped like a driver for the load diagnosis's import order: it
   imports qiroKitHelper.dll before qiroRuntime.dll, as a driver built with
   another compiler imports its C runtime before qiroRuntime.dll. Never
   loaded: only its import table is read. */
#include <stdint.h>

__declspec(dllimport) int32_t qiro_kit_helper(void);
__declspec(dllimport) int32_t open_Qiro_ZeroMQ(void);

__declspec(dllexport) int32_t qiro_fixture_two_imports(void) {
  return qiro_kit_helper() + open_Qiro_ZeroMQ();
}
