// One run of the simulated host: find the driver, load it, start both
// providers, activate the controllers, run the frame loop, report, clean up.
#pragma once

#include "sim_options.h"

namespace sim {

// The exit status: 0 after a full run, 1 when the driver cannot be found,
// loaded or started (one "qiro_sim: error: ..." line on standard error).
int RunSession(const Options& options);

}  // namespace sim
