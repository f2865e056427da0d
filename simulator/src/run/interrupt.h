// Ctrl+C, Ctrl+Break and the console window closing stop a run the way
// --duration does (the driver cleaned up, the summary and plot written),
// instead of ending the process at once. One file per system
// (interrupt_windows.cpp, interrupt_posix.cpp).
#pragma once

namespace sim {

// From now on an interrupt asks the run to stop. False when the system
// refused the handler: an interrupt then ends the process as before.
bool CatchInterrupts();
// Whether an interrupt has come since CatchInterrupts.
bool Interrupted();
// The run has written its summary: a console closing may now end the
// process (on Windows it waits for this, within the system's grace time).
void InterruptHandled();

}  // namespace sim
