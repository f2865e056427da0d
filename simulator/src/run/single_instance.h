// One qiro_sim run at a time: the kit's library may serve one client only,
// and a second run would take frames from the first or fail in ways that
// point elsewhere. One file per system (single_instance_windows.cpp: a
// named mutex for the user's session; single_instance_posix.cpp: a lock on
// a file beside the program, where only the stand-in runs).
#pragma once

namespace sim {

enum class InstanceClaim {
  kOurs,     // no other run holds it; held until the process ends
  kTaken,    // another qiro_sim is running
  kUnknown,  // the system could not say: the run goes on
};

InstanceClaim ClaimSingleRun();

}  // namespace sim
