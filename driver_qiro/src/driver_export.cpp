// The library's one export, under its plain undecorated name.
#include "driver_entry.h"
#include "vr_driver_interfaces.h"

VR_DRIVER_EXPORT void* HmdDriverFactory(const char* interfaceName, int32_t* returnCode) {
  return qiro::DriverFactory(interfaceName, returnCode);
}
