// What a run adds to a report, taken from the host's calls as the run goes
// (the session feeds it; a run without a report has none).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "recording_host.h"
#include "report/redaction.h"
#include "report/report_inputs.h"

namespace sim {

// The newest part of the --calls log and of the driver's log that a report
// keeps (the zip stays under 5 MB however long the run).
constexpr size_t kCallsLogCap = 1536 * 1024;
constexpr size_t kDriverLogCap = 512 * 1024;

class RunRecorder {
 public:
  explicit RunRecorder(ReportInputs* inputs) : inputs_(inputs) {}

  // The calls the host recorded since the last time (their logs: the poses,
  // frames and pulses come from the run's own record); `start` is the run's
  // time 0.
  void Calls(const std::vector<vr_host::HostCall>& calls,
             std::chrono::steady_clock::time_point start);
  // Puts the logs into the inputs.
  void Finish();

 private:
  ReportInputs* inputs_;
  TailText calls_{kCallsLogCap};
  TailText log_{kDriverLogCap};
};

}  // namespace sim
