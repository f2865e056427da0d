// qiro_sim --report <file.zip>: the check, a run, and one zip with the page
// (report.html) and the logs, for a user to look at or pass on by hand.
#pragma once

#include <string>

#include "report/report_inputs.h"
#include "report/redaction.h"
#include "sim_options.h"

namespace sim {

// The caps of the zip's members: the newest part of each is kept.
constexpr size_t kTraceCap = 1536 * 1024;

// Seconds a report's run lasts when --duration is not given.
constexpr double kReportRunSeconds = 10.0;

// The zip's bytes for these inputs (the check's text, the logs and the
// trace file named in them), every text member redacted for `identity`.
// `traceBytes` is the run's trace as recorded (empty: none).
std::string BuildReportZip(const ReportInputs& inputs, const std::string& traceBytes,
                           const Identity& identity);

// The newest records of a trace file that fit in `cap` bytes, behind its
// header; the bytes themselves when they fit.
std::string NewestTraceRecords(const std::string& bytes, size_t cap);

// The command: 0 when the check passed, the run ran and the zip was
// written; 1 otherwise (the zip is written whenever it can be, to show what
// failed).
int RunReport(const Options& options);

}  // namespace sim
