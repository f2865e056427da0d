// One run of the simulated host: find the driver, load it, start both
// providers, activate the controllers, run the frame loop, report, clean up.
//
// Error contract of qiro_sim: each step below the program's entry points
// answers bool (or an outcome enum whose first value is success) and, when it
// fails, sets a `std::string* error` to one line naming the file and what to
// do; it prints nothing. Only the entry points (RunSession, RunInstallCheck,
// RunRuntimeCheck, main) write to the console and answer the exit status;
// the one exception is a kit library that crashes or hangs in a call
// (kit_guard.h, kit_calls.h): its line is written where that is seen, and
// the process ends there with status 1, since the call holds its thread.
#pragma once

#include "sim_options.h"

namespace sim {

struct ReportInputs;

// A run stopped by Ctrl+C, Ctrl+Break or its console closing, after its
// summary.
constexpr int kInterruptedStatus = 3;
// Another qiro_sim was running: this one loaded nothing.
constexpr int kAlreadyRunningStatus = 4;
// A run that went through but left a file it was to write (--record,
// --calls, --plot) not written in full.
constexpr int kExitOutputNotWritten = 5;

// The exit status: 0 after a full run, 1 when the driver cannot be found,
// loaded or started, or no frame came (one "qiro_sim: error: ..." line on
// standard error for each problem), 2 for an option the kit's own library
// gives no meaning (--trace, --speed), kInterruptedStatus,
// kAlreadyRunningStatus, kExitOutputNotWritten.
// With `report`, what the run saw is put there too (report/).
int RunSession(const Options& options, ReportInputs* report = nullptr);

}  // namespace sim
