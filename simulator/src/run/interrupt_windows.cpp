// The console's control events (Ctrl+C, Ctrl+Break, the window closing, the
// user logging off or the system shutting down) set a flag the run looks
// at. The system calls the handler on a thread of its own; for a closing
// window it ends the process once the handler returns, so the handler waits
// there until the run has written its summary (the system allows some 5 s).
#include <windows.h>

#include <atomic>

#include "run/interrupt.h"

namespace sim {
namespace {

std::atomic<bool> g_interrupted{false};
HANDLE g_handled = nullptr;  // set once the summary is out

BOOL WINAPI OnControl(DWORD event) {
  g_interrupted.store(true);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (g_handled != nullptr) {
      WaitForSingleObject(g_handled, 4500);
    }
  }
  return TRUE;
}

}  // namespace

bool CatchInterrupts() {
  if (g_handled == nullptr) {
    g_handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  return SetConsoleCtrlHandler(&OnControl, TRUE) != 0;
}

bool Interrupted() { return g_interrupted.load(); }

void InterruptHandled() {
  if (g_handled != nullptr) {
    SetEvent(g_handled);
  }
}

}  // namespace sim
