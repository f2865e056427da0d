/*
 * Builds the report's SVG figures as strings: two hand paths seen from above or from the side, a
 * histogram of frame intervals, and a per-hand timeline of tracking state, haptic pulses and
 * delivery stops. Each figure is started by Open, draws a frame around a plot Area and maps data
 * to picture coordinates through local lambdas. Numbers are printed through N with one decimal,
 * and visible text passes through EscapeMarkup. Each function closes its svg element itself and
 * returns the whole picture.
 */
#include "pictures/report_pictures.h"

#include <algorithm>
#include <cmath>

#include "format.h"
#include "report/markup.h"

namespace sim {
namespace {

const char* const kHandName[2] = {"left", "right"};
const char* const kHandColour[2] = {"#1f5fbf", "#d0451b"};

// One decimal place: 12.345 prints as "12.3".
std::string N(double value) { return os::Format("%.1f", value); }

// A plot area inside a picture of `width` by `height`.
struct Area {
  // Every drawing function below overwrites these defaults.
  double left = 60, top = 30, width = 400, height = 300;
  double Right() const { return left + width; }
  double Bottom() const { return top + height; }
};

std::string Open(const char* id, double width, double height, const std::string& title) {
  // The viewBox equals the width and height, so one user unit is one pixel at natural size.
  return os::Format("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"%s\" class=\"picture\" "
                    "viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" role=\"img\">",
                    id, width, height, width, height) +
         "<title>" + EscapeMarkup(title) + "</title>";
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* extra = "") {
  // extra is pasted into the tag as it stands, so it must be ready attribute text beginning with a
  // space; only the text body is escaped.
  return "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
         ">" + EscapeMarkup(text) + "</text>";
}

std::string Frame(const Area& area) {
  return "<rect class=\"frame\" x=\"" + N(area.left) + "\" y=\"" + N(area.top) + "\" width=\"" +
         N(area.width) + "\" height=\"" + N(area.height) + "\" fill=\"none\" stroke=\"#999\"/>";
}

// The two coordinates a view shows, right and up.
bool ViewPoint(const float* p, PathView view, double* right, double* up) {
  // From above, x is right and -z up (forward); from the side, -z is right and y up. A non-finite
  // coordinate returns false, and that pose is skipped.
  if (view == PathView::kAbove) {
    *right = p[0];
    *up = -p[2];
  } else {
    *right = -p[2];
    *up = p[1];
  }
  return std::isfinite(*right) && std::isfinite(*up);
}

}  // namespace

std::string HandPathsSvg(const std::vector<ReportPose> (&poses)[2], PathView view,
                         size_t maxPoints) {
  const bool above = view == PathView::kAbove;
  const double width = 420, height = 400;
  Area area;
  area.left = 50;
  area.top = 30;
  area.width = 340;
  area.height = 340;
  std::string svg = Open(above ? "paths-above" : "paths-side", width, height,
                         above ? "Both hands seen from above" : "Both hands seen from the side");

  // A square window over every tracked pose.
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  size_t shown = 0;
  for (int hand = 0; hand < 2; ++hand) {
    for (const ReportPose& pose : poses[hand]) {
      double r = 0, u = 0;
      if (pose.tracked && pose.valid && ViewPoint(pose.position, view, &r, &u) &&
          std::fabs(r) < 1e6 && std::fabs(u) < 1e6) {
        lo[0] = std::min(lo[0], r);
        hi[0] = std::max(hi[0], r);
        lo[1] = std::min(lo[1], u);
        hi[1] = std::max(hi[1], u);
        ++shown;
      }
    }
  }
  // Without any tracked pose, a 1 m window is centred on the origin.
  if (shown == 0) {
    lo[0] = lo[1] = -0.5;
    hi[0] = hi[1] = 0.5;
  }
  // The span is the larger of the two ranges, at least 0.1 m, plus 10%. For ranges of 0.4 and 0.2
  // m it is 0.44 m, both centred, which leaves 0.02 m spare at each side of the wider axis.
  const double span = std::max({hi[0] - lo[0], hi[1] - lo[1], 0.1}) * 1.1;
  const double centre[2] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2};
  const auto x = [&](double r) { return area.left + (r - centre[0] + span / 2) / span * area.width; };
  // SVG y grows downward, so up is measured from Bottom.
  const auto y = [&](double u) { return area.Bottom() - (u - centre[1] + span / 2) / span * area.height; };

  svg += Frame(area);
  svg += Text(area.left + area.width / 2, height - 8,
              above ? "x (m), to the right" : "forward (m), -z", "middle");
  svg += Text(14, area.top + area.height / 2, above ? "forward (m), -z" : "up (m), y", "middle",
              (" transform=\"rotate(-90 14 " + N(area.top + area.height / 2) + ")\"").c_str());
  svg += Text(area.left, area.top - 10,
              os::Format("%.2f m across", span) + (shown == 0 ? ": no tracked pose" : ""));

  // Each hand's path from its tracked poses; a lost one breaks it.
  for (int hand = 0; hand < 2; ++hand) {
    const std::vector<ReportPose>& list = poses[hand];
    // stride is the size divided by maxPoints, rounded up: 2500 poses with maxPoints 1000 give a
    // stride of 3 and at most 834 drawn points.
    const size_t stride = list.size() > maxPoints ? (list.size() + maxPoints - 1) / maxPoints : 1;
    std::string points;
    size_t count = 0;
    std::string last;  // the piece's last point, "x,y"
    // Emits a polyline only for two or more points, marks the piece's end with a dot, and resets
    // for the next piece.
    const auto flush = [&] {
      if (count > 1) {
        svg += "<polyline class=\"hand " + std::string(kHandName[hand]) +
               "\" fill=\"none\" stroke=\"" + kHandColour[hand] +
               "\" stroke-width=\"1.5\" points=\"" + points + "\"/>";
      }
      if (count > 0) {
        // Where the piece ends: a hand held still shows as this dot alone.
        const size_t comma = last.find(',');
        svg += "<circle class=\"end " + std::string(kHandName[hand]) + "\" r=\"3\" fill=\"" +
               kHandColour[hand] + "\" cx=\"" + last.substr(0, comma) + "\" cy=\"" +
               last.substr(comma + 1) + "\"/>";
      }
      points.clear();
      count = 0;
    };
    for (size_t i = 0; i < list.size(); i += stride) {
      const ReportPose& pose = list[i];
      double r = 0, u = 0;
      // Only sampled poses are tested, so a loss that falls between two sampled poses does not
      // break the path.
      if (!pose.tracked || !pose.valid || !ViewPoint(pose.position, view, &r, &u)) {
        flush();
        continue;
      }
      last = N(x(r)) + "," + N(y(u));
      points += (count == 0 ? "" : " ") + last;
      ++count;
    }
    // Emits the final piece, which no lost pose closed.
    flush();
  }
  // The legend.
  for (int hand = 0; hand < 2; ++hand) {
    // Legend rows stand 16 units apart inside the top right of the plot.
    const double ly = area.top + 14 + hand * 16;
    svg += "<line x1=\"" + N(area.Right() - 70) + "\" y1=\"" + N(ly - 4) + "\" x2=\"" +
           N(area.Right() - 55) + "\" y2=\"" + N(ly - 4) + "\" stroke=\"" + kHandColour[hand] +
           "\" stroke-width=\"2\"/>";
    svg += Text(area.Right() - 50, ly, kHandName[hand]);
  }
  svg += "</svg>";
  return svg;
}

std::string FrameIntervalsSvg(const std::vector<double>& frameTimes,
                              const DeliveryReport& delivery) {
  const double width = 640, height = 260;
  Area area;
  area.left = 60;
  area.top = 30;
  area.width = 540;
  area.height = 180;
  std::string svg = Open("intervals", width, height, "The kit's frame intervals");
  svg += Frame(area);

  std::vector<double> intervals;
  // Intervals are in ms between consecutive frame times: n times give n − 1 intervals.
  for (size_t i = 1; i < frameTimes.size(); ++i) {
    intervals.push_back((frameTimes[i] - frameTimes[i - 1]) * 1000.0);
  }
  const double median = delivery.medianInterval * 1000.0;
  const double p99 = delivery.p99Interval * 1000.0;
  const double longest = delivery.longestGap * 1000.0;
  // The scale reaches a little past the 99th percentile: the bars show the
  // usual intervals; longer ones gather in the last bar.
  const double top = std::max({p99 * 1.5, median * 2.0, 1.0});
  // Each of the 50 bins covers top / 50: a median of 3 ms and a 99th percentile of 4 ms give top =
  // 6 ms, bins 0.12 ms wide, and a 7 ms interval lands in the last bin.
  constexpr int kBins = 50;
  std::vector<size_t> bins(kBins, 0);
  for (const double interval : intervals) {
    // The cast truncates toward zero; a negative interval is clamped into bin 0 below.
    const int bin = std::min(kBins - 1, static_cast<int>(interval / top * kBins));
    ++bins[static_cast<size_t>(std::max(0, bin))];
  }
  // most is at least 1, so the height division below is defined even when every bin is empty.
  const size_t most = std::max<size_t>(1, *std::max_element(bins.begin(), bins.end()));
  const double binWidth = area.width / kBins;
  for (int b = 0; b < kBins; ++b) {
    if (bins[static_cast<size_t>(b)] == 0) {
      continue;
    }
    // Square-root heights, so that a few slow frames still show beside
    // thousands of usual ones.
    const double h = std::sqrt(static_cast<double>(bins[static_cast<size_t>(b)]) /
                               static_cast<double>(most)) *
                     area.height;
    // Each bar is inset half a unit and one unit narrower than its bin, leaving a gap; its title
    // gives the bin's range and count.
    svg += "<rect class=\"bar\" x=\"" + N(area.left + b * binWidth + 0.5) + "\" y=\"" +
           N(area.Bottom() - h) + "\" width=\"" + N(binWidth - 1) + "\" height=\"" + N(h) +
           "\" fill=\"#4a7fb5\"><title>" +
           os::Format("%.2f to %.2f ms%s: %llu", b * top / kBins, (b + 1) * top / kBins,
                      b == kBins - 1 ? " and longer" : "",
                      static_cast<unsigned long long>(bins[static_cast<size_t>(b)])) +
           "</title></rect>";
  }
  const auto mark = [&](const char* cls, double ms, const char* colour, const std::string& label,
                        int row) {
    // A mark past top is pinned to the right edge; only the longest label says it is off the
    // scale.
    const double mx = area.left + std::min(ms / top, 1.0) * area.width;
    svg += "<line class=\"mark " + std::string(cls) + "\" x1=\"" + N(mx) + "\" y1=\"" +
           N(area.top) + "\" x2=\"" + N(mx) + "\" y2=\"" + N(area.Bottom()) + "\" stroke=\"" +
           colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"/>";
    // Labels near the right edge stand to the left of their line.
    const bool left = mx > area.Right() - 140;
    // Rows stack the three labels 13 units apart so they do not overlap.
    svg += Text(left ? mx - 3 : mx + 3, area.top + 12 + row * 13, label, left ? "end" : "start",
                (" fill=\"" + std::string(colour) + "\"").c_str());
  };
  // With no intervals, the marks are left out and a centred note is shown instead.
  if (!intervals.empty()) {
    mark("median", median, "#207020", os::Format("median %.1f ms", median), 0);
    mark("p99", p99, "#b07000", os::Format("99th percentile %.1f ms", p99), 1);
    mark("longest", longest, "#b00020",
         os::Format("longest %.1f ms%s", longest, longest > top ? " (off the scale)" : ""), 2);
  } else {
    svg += Text(area.left + area.width / 2, area.top + area.height / 2,
                "fewer than two frames reached the host", "middle");
  }
  svg += Text(area.left, area.Bottom() + 16, "0 ms");
  // The right-hand axis label states top, since the last bar also collects every longer interval.
  svg += Text(area.Right(), area.Bottom() + 16, os::Format("%.1f ms and longer", top), "end");
  // A sign, not the word: "root" is a user name (wine's) that the
  // redaction replaces.
  svg += Text(area.left + area.width / 2, height - 12,
              os::Format("interval between consecutive frames (%llu intervals; bar height "
                         "\xe2\x88\x9d \xe2\x88\x9a" "count)",
                         static_cast<unsigned long long>(intervals.size())),
              "middle");
  svg += "</svg>";
  return svg;
}

namespace {

// StateOf never yields kNone; the default branches of StateClass and StateColour cover it.
enum class HandState { kNone, kTracked, kLost, kDisconnected };

const char* StateClass(HandState state) {
  switch (state) {
    case HandState::kTracked: return "tracked";
    case HandState::kLost: return "lost";
    case HandState::kDisconnected: return "disconnected";
    default: return "none";
  }
}

const char* StateColour(HandState state) {
  switch (state) {
    case HandState::kTracked: return "#3c9a4a";
    case HandState::kLost: return "#e08a1e";
    case HandState::kDisconnected: return "#8c8c8c";
    default: return "#ffffff";
  }
}

// A disconnected hand is reported as such whatever its tracked and valid flags say.
HandState StateOf(const ReportPose& pose) {
  if (!pose.connected) {
    return HandState::kDisconnected;
  }
  return pose.tracked && pose.valid ? HandState::kTracked : HandState::kLost;
}

}  // namespace

std::string TimelineSvg(const ReportInputs& inputs) {
  const double width = 760, height = 200;
  Area area;
  area.left = 60;
  area.top = 30;
  area.width = 670;
  area.height = 120;
  std::string svg = Open("timeline", width, height, "Each hand over the run");
  // end is at least 1 ms, so the scale never divides by zero; x clamps every time into 0 to end.
  const double end = std::max(inputs.seconds, 0.001);
  const auto x = [&](double t) { return area.left + std::min(std::max(t / end, 0.0), 1.0) * area.width; };
  const double rowHeight = 40;
  for (int hand = 0; hand < 2; ++hand) {
    // Rows are 40 units high and 20 apart: left at area.top + 10, right at area.top + 70.
    const double rowTop = area.top + 10 + hand * (rowHeight + 20);
    svg += Text(area.left - 6, rowTop + rowHeight / 2 + 4, kHandName[hand], "end");
    svg += "<rect x=\"" + N(area.left) + "\" y=\"" + N(rowTop) + "\" width=\"" + N(area.width) +
           "\" height=\"" + N(rowHeight) + "\" fill=\"#fff\" stroke=\"#bbb\"/>";
    const std::vector<ReportPose>& poses = inputs.poses[hand];
    size_t i = 0;
    // Consecutive poses in the same state merge into one rectangle, from the first pose's time to
    // the first pose of the next run, or to end for the last run.
    while (i < poses.size()) {
      const HandState state = StateOf(poses[i]);
      size_t j = i + 1;
      while (j < poses.size() && StateOf(poses[j]) == state) {
        ++j;
      }
      const double from = poses[i].seconds;
      const double to = j < poses.size() ? poses[j].seconds : end;
      const double x0 = x(from);
      // Widths are at least 0.5 so a momentary state stays visible.
      svg += "<rect class=\"state " + std::string(StateClass(state)) + " " + kHandName[hand] +
             "\" x=\"" + N(x0) + "\" y=\"" + N(rowTop) + "\" width=\"" +
             N(std::max(x(to) - x0, 0.5)) + "\" height=\"" + N(rowHeight) + "\" fill=\"" +
             StateColour(state) + "\"><title>" +
             os::Format("%s %s from %.2f s to %.2f s", kHandName[hand], StateClass(state), from, to) +
             "</title></rect>";
      i = j;
    }
    // Each pulse is a tick crossing the row's top edge, from 6 above it to 8 below.
    for (const double t : inputs.pulses[hand]) {
      svg += "<line class=\"pulse " + std::string(kHandName[hand]) + "\" x1=\"" + N(x(t)) +
             "\" y1=\"" + N(rowTop - 6) + "\" x2=\"" + N(x(t)) + "\" y2=\"" + N(rowTop + 8) +
             "\" stroke=\"#6a2ca0\" stroke-width=\"1.5\"/>";
    }
  }
  // A stop shades the whole plot height across both rows, at least 1 unit wide.
  for (const DeliveryStop& stop : inputs.delivery.stops) {
    const double x0 = x(stop.start);
    svg += "<rect class=\"stop\" x=\"" + N(x0) + "\" y=\"" + N(area.top + 2) + "\" width=\"" +
           N(std::max(x(stop.start + stop.seconds) - x0, 1.0)) + "\" height=\"" +
           N(area.height - 4) + "\" fill=\"#c00020\" fill-opacity=\"0.18\" stroke=\"#c00020\"><title>" +
           EscapeMarkup("the kit's frames stopped " + StopText(stop)) + "</title></rect>";
  }
  // The time axis and the key.
  for (int tick = 0; tick <= 4; ++tick) {
    // Five labels at 0, 1/4, 1/2, 3/4 and all of end.
    const double t = end * tick / 4;
    svg += Text(x(t), area.Bottom() + 16, os::Format("%.1f s", t), "middle");
  }
  double keyX = area.left;
  const std::pair<const char*, const char*> keys[] = {
      {"tracked", StateColour(HandState::kTracked)},
      {"lost (out of range or not valid)", StateColour(HandState::kLost)},
      {"not connected", StateColour(HandState::kDisconnected)},
      {"kit's frames stopped", "#f0c0c8"},
      {"haptic pulse", "#6a2ca0"}};
  for (const auto& key : keys) {
    svg += "<rect x=\"" + N(keyX) + "\" y=\"" + N(height - 20) + "\" width=\"10\" height=\"10\" fill=\"" +
           key.second + "\"/>";
    svg += Text(keyX + 14, height - 11, key.first);
    // Key spacing estimates the text width at 7 units per character: "tracked" advances 14 + 49 +
    // 16 = 79 units.
    keyX += 14 + 7.0 * static_cast<double>(std::string(key.first).size()) + 16;
  }
  svg += "</svg>";
  return svg;
}

}  // namespace sim
