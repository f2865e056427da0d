// Records the calls the driver makes into the stand-in qiroRuntime in a
// RecordingHost, as lines "Runtime <function> [<hand> <strength>]", so that
// they interleave in order with the host calls.
#pragma once

#include "qiro_standin.h"
#include "recording_host.h"

namespace vr_host {

class DriverLibrary;

// A QiroStandinObserver; `host` is the RecordingHost.
void RecordRuntimeCall(void* host, const QiroStandinCall* call);

// Connects (or, with host null, disconnects) the stand-in loaded with the
// driver library. False when the loaded qiroRuntime has no observer export.
bool ObserveRuntime(const DriverLibrary& library, RecordingHost* host);

// The same for a stand-in linked into the program (only programs that link
// qiro_runtime may call it).
inline void ObserveLinkedRuntime(RecordingHost* host) {
  if (host != nullptr) {
    qiro_standin_set_observer(&RecordRuntimeCall, host);
  } else {
    qiro_standin_set_observer(nullptr, nullptr);
  }
}

}  // namespace vr_host
