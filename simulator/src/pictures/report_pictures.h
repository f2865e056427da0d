// The pictures of a QIRO report, each an <svg> element to stand inline in
// the page (no document prolog, nothing fetched): the hands' paths seen
// from above and from the side, the kit's frame intervals as a histogram,
// and a timeline per hand. Each marks its data with classes ("hand left",
// "bar", "state tracked", ...) so that a test can find it.
#pragma once

#include <string>
#include <vector>

#include "report/report_inputs.h"

namespace sim {

enum class PathView {
  kAbove,  // x to the right, forward (-z) up
  kSide,   // forward (-z) to the right, up (y) up
};

// Both hands' paths in one view, from the poses the host received (those
// tracked and valid); at most `maxPoints` per hand, spread over the whole
// run.
std::string HandPathsSvg(const std::vector<ReportPose> (&poses)[2], PathView view,
                         size_t maxPoints = 2000);

// The intervals between consecutive frames (from `frameTimes`), with the
// median, the 99th percentile and the longest gap of `delivery` marked.
std::string FrameIntervalsSvg(const std::vector<double>& frameTimes,
                              const DeliveryReport& delivery);

// Per hand a row of its state as the host read it (tracked, lost, not
// connected), the stops of the kit's frames across both, and the pulses.
std::string TimelineSvg(const ReportInputs& inputs);

}  // namespace sim
