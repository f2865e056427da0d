// What the providers, the controllers and the watchdog share: the cache of the
// host's interfaces, Init's answers and the host log.
//
// Error contract of the driver: the host learns of a failure only through
// Init's answer (vr::kInitOk, vr::kInitInterfaceNotFound or
// kInitResourceFailure) and the error a property write hands back. Anything
// else that cannot be done (a host interface withdrawn, no log sink) is
// passed over where it happens, without a call into the host; nothing is
// thrown and nothing ends the process.
#pragma once

#include <cstdint>

#include "vr_driver_interfaces.h"

namespace qiro {

// Init's answer when a controller cannot be allocated or the watchdog thread
// cannot be started: a failure, but not the host's "interface not found"
// (vr::kInitInterfaceNotFound).
constexpr int32_t kInitResourceFailure = 1;

// Process-wide cache of the host's interface pointers, filled on first use
// from the driver context of the provider initialised last. Every pointer is
// read and written whole as an atomic value, so the host's threads, the
// tracking thread and the watchdog thread may all use it without a lock.
namespace HostInterfaces {

// Stores the context and empties every cached interface.
void TakeContext(vr::IVRDriverContext* context);

// Each accessor answers the cached pointer, or asks the context for it (by
// its version text) and caches the answer, null included. A null answer is
// asked for again next time. Without a context the answer is null.
vr::IVRSettings* Settings();
vr::IVRProperties* Properties();
vr::IVRServerDriverHost* ServerHost();
vr::IVRWatchdogHost* WatchdogHost();
vr::IVRDriverLog* DriverLog();

}  // namespace HostInterfaces

// The host log that DriverLog writes to. Set once, by the tracked device
// provider's first successful interface check; it never changes afterwards.
vr::IVRDriverLog* LogSink();
// Sets the sink only while none is set.
void SetLogSinkIfUnset(vr::IVRDriverLog* log);

// printf-style line to the host log: formatted into 1024 bytes (longer text is
// cut at 1023 characters), dropped when no sink is set.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void DriverLog(const char* format, ...);

}  // namespace qiro
