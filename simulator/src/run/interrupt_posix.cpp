// SIGINT (Ctrl+C) and SIGTERM set a flag the run looks at.
#include <signal.h>

#include <atomic>

#include "run/interrupt.h"

namespace sim {
namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

}  // namespace

bool CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool Interrupted() { return g_interrupted != 0; }

void InterruptHandled() {}

}  // namespace sim
