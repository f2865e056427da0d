// The page of a QIRO report: one self-contained HTML file (its style and
// pictures inline; no script, font or image from elsewhere), readable on
// screen and on paper.
#pragma once

#include <string>

#include "report/report_inputs.h"

namespace sim {

// One line: whether QIRO works, and if not, what failed first.
std::string ReportVerdict(const ReportInputs& inputs);

// The page. `members` lists the zip's other files with what each holds.
std::string ReportPage(const ReportInputs& inputs, const std::string& members);

}  // namespace sim
