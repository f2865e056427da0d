/*
 * Feeds a report's two logs from the host's recorded calls as they arrive, keeping only the newest
 * part of each through TailText. Finish then copies both texts into the inputs. With no inputs,
 * both calls do nothing.
 */
#include "report/run_recorder.h"

#include "run/call_stats.h"

namespace sim {

void RunRecorder::Calls(const std::vector<vr_host::HostCall>& calls,
                        std::chrono::steady_clock::time_point start) {
  if (inputs_ == nullptr) {
    return;
  }
  for (const vr_host::HostCall& call : calls) {
    if (call.kind == "Log") {
      // Each log entry ends in exactly one newline, so an entry without one still leaves the next
      // entry on its own line.
      log_.Append(call.text + (call.text.empty() || call.text.back() != '\n' ? "\n" : ""));
    }
    if (call.kind != "WakeUp") {
      calls_.Append(CallFileLine(call, start) + "\n");
    }
  }
}

void RunRecorder::Finish() {
  if (inputs_ != nullptr) {
    inputs_->callsLog = calls_.Text();
    inputs_->driverLog = log_.Text();
  }
}

}  // namespace sim
