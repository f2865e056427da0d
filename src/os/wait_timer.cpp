/*
 * Sends each Sleep100ns to the process-wide recorder when one is set, else to this system's
 * Wait100ns.
 */
#include <atomic>

#include "wait_timer.h"

namespace os {
namespace {

std::atomic<PauseRecorder> g_recorder{nullptr};

}  // namespace

void WaitTimer::Sleep100ns(int64_t ticks) {
  // The acquire load pairs with the exchange in SetPauseRecorder.
  if (const PauseRecorder recorder = g_recorder.load(std::memory_order_acquire)) {
    recorder(ticks);
    return;
  }
  Wait100ns(ticks, nullptr);
}

void Pause100ns(int64_t ticks) {
  WaitTimer timer;
  timer.Sleep100ns(ticks);
}

PauseRecorder SetPauseRecorder(PauseRecorder recorder) {
  return g_recorder.exchange(recorder, std::memory_order_acq_rel);
}

}  // namespace os
