/*
 * Forwards calls reported by the runtime library into a RecordingHost as records of kind
 * "Runtime". ObserveRuntime looks up the runtime's observer-setting function and registers
 * RecordRuntimeCall with the host as its context, or clears the registration when host is null.
 * Each reported call then becomes a HostCall whose text is the function's name.
 */
#include "runtime_observer.h"

#include <string>

#include "driver_library.h"

namespace vr_host {
namespace {

const char* FunctionName(int32_t kind) {
  // The kinds count from 1 in the order of the names.
  if (kind < kQiroCallSetEventListener || kind > kQiroCallHapticPulse) {
    // Out-of-range kinds give "unknown" instead of indexing past the name table.
    return "unknown";
  }
  return kQiroRuntimeFunctions[kind - kQiroCallSetEventListener];
}

using SetObserverFunction = void (*)(QiroStandinObserver, void*);

}  // namespace

void RecordRuntimeCall(void* host, const QiroStandinCall* call) {
  if (host == nullptr || call == nullptr) {
    return;
  }
  HostCall record;
  record.kind = "Runtime";
  record.text = FunctionName(call->kind);
  record.line = "Runtime " + record.text;
  // Only haptic pulses carry extra data: the hand goes into number, and both hand and strength are
  // appended to the line.
  if (call->kind == kQiroCallHapticPulse) {
    record.number = static_cast<uint32_t>(call->hand);
    record.line += " " + std::to_string(call->hand) + " " + std::to_string(call->strength);
  }
  static_cast<RecordingHost*>(host)->Record(std::move(record));
}

bool ObserveRuntime(const DriverLibrary& library, RecordingHost* host) {
  const auto setObserver =
      reinterpret_cast<SetObserverFunction>(library.RuntimeSymbol("qiro_standin_set_observer"));
  // False when the runtime exports no such function, so the caller knows no observer is in place.
  if (setObserver == nullptr) {
    return false;
  }
  if (host != nullptr) {
    setObserver(&RecordRuntimeCall, host);
  } else {
    // A null host removes any earlier registration.
    setObserver(nullptr, nullptr);
  }
  return true;
}

}  // namespace vr_host
