#include <windows.h>

#include "run/single_instance.h"

namespace sim {

InstanceClaim ClaimSingleRun() {
  // Left open: the system releases it when the process ends, however.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\qiro_sim.run");
  if (mutex == nullptr) {
    return InstanceClaim::kUnknown;
  }
  return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceClaim::kTaken : InstanceClaim::kOurs;
}

}  // namespace sim
