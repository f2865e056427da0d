// The picture of a run: both hands' paths seen from above (x against z,
// forward up), the head, and the turn-around phases with their centre.
#pragma once

#include <string>
#include <vector>

#include "run/track.h"

namespace sim {

struct PlotText {
  std::string title;
  std::string subtitle;
};

// The SVG document. Samples with non-finite coordinates are left out.
std::string RenderSvg(const std::vector<TrackSample>& samples, const TurnReport& turns,
                      const PlotText& text);

}  // namespace sim
