// What the two lives share: the loaded driver library with the stand-in
// runtime's steering exports, and the checks every step ends with.
#pragma once

#include <cstdint>

#include "qiro_standin.h"
#include "vr_driver_interfaces.h"
#include "win32.h"

namespace msabi {

struct Driver {
  win32::Module module = nullptr;
  HmdDriverFactoryFunction factory = nullptr;
  // The stand-in qiroRuntime beside the driver.
  int32_t (*configure)(const char* source) = nullptr;
  int32_t (*pushFrame)(const TrackingFrame* frame) = nullptr;
  void (*setObserver)(QiroStandinObserver observer, void* context) = nullptr;
};

// Loads bin\win64\driver_qiro.dll from the driver folder of the build
// (<build>\driver\qiro, beside this program's <build>\bin) as the VR runtime
// does, checks that the stand-in beside it was bound, and sets the stand-in
// to pushed frames with the host's observer. False: nothing more to do.
bool LoadDriver(Driver& driver);
// Unloads it and checks that both libraries are gone.
void UnloadDriver(Driver& driver);

// One check: the host's objects and guard words are whole after `what`.
bool CheckHostAfter(const char* what);

// A by-value check failed, so the driver may have written over objects:
// report, and end the run at once with status 3 (the status the negative
// control is expected to end with).
[[noreturn]] void StopAfterBrokenRecord();

// The two lives: genuine virtual calls, then every slot through the probe.
// False: the life could not go on.
bool LifeThroughVirtualCalls();
bool LifeThroughProbe();

}  // namespace msabi
