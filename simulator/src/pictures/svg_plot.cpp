/*
 * Builds one standalone SVG document of a run, seen from above. RenderSvg first fits a square
 * window in metres over every finite head position, valid hand position and turn centre. It then
 * appends to a single string, in order, the title, the grid with labelled axes, the head's path
 * and mean position with the turn centres, each hand's path, and the legend. Every drawing helper
 * maps metres to pixels through the same Window, so grid, paths and markers line up. Any point
 * whose x or z is not finite is skipped.
 */
#include "pictures/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace sim {
namespace {

// The image is 860 by 720 pixels and the plot is a 580-pixel square with its corner at (80, 70).
// That leaves the strip from x = 680 to the right edge for the legend.
constexpr double kWidth = 860;
constexpr double kHeight = 720;
constexpr double kPlotLeft = 80;
constexpr double kPlotTop = 70;
constexpr double kPlotSize = 580;

const char* const kHandColour[2] = {"#1f5fbf", "#d0451b"};
const char* const kHeadColour = "#6b6b6b";

// The window is never narrower than this part of its distance from the
// origin, and a grid draws at most this many lines each way.
constexpr double kFinestRelativeSpan = 1e-5;
constexpr size_t kMostGridLines = 64;

// Every pixel coordinate is written with one decimal. snprintf cuts the text at the 32-byte buffer
// rather than writing past it.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Escapes the four characters that would end element text or an attribute value early. It is
// applied to the caller's title and subtitle and to the legend labels.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Only x and z are checked because the pictures never read y.
bool Finite(const float* xyz) { return std::isfinite(xyz[0]) && std::isfinite(xyz[2]); }

// Square window over the data in metres: x to the right, z downwards (the
// host's forward, -z, is up).
struct Window {
  // The defaults are a 1 m window centred on the origin, kept when no finite point exists. For
  // example, with xMin -0.5 and span 1, x = 0 maps to 80 + 0.5 * 580 = 370 px.
  double xMin = -0.5, zMin = -0.5, span = 1.0;
  double X(double x) const { return kPlotLeft + (x - xMin) / span * kPlotSize; }
  double Y(double z) const { return kPlotTop + (z - zMin) / span * kPlotSize; }
  double Length(double metres) const { return metres / span * kPlotSize; }
};

// Hands are taken only where their valid flag is set, while the head is taken from every sample.
// Turn centres are included so that a cross never falls outside the plot.
Window FitWindow(const std::vector<TrackSample>& samples, const TurnReport& turns) {
  double xLo = 1e300, xHi = -1e300, zLo = 1e300, zHi = -1e300;
  auto take = [&](const float* p) {
    if (!Finite(p)) {
      return;
    }
    xLo = std::min(xLo, static_cast<double>(p[0]));
    xHi = std::max(xHi, static_cast<double>(p[0]));
    zLo = std::min(zLo, static_cast<double>(p[2]));
    zHi = std::max(zHi, static_cast<double>(p[2]));
  };
  for (const TrackSample& s : samples) {
    take(s.head);
    for (int hand = 0; hand < 2; ++hand) {
      if (s.valid[hand]) {
        take(s.hand[hand]);
      }
    }
  }
  for (const TurnPhase& phase : turns.phases) {
    take(phase.centre);
  }
  Window window;
  // One finite point sets both bounds, so xLo > xHi means nothing finite was found.
  if (xLo > xHi) {
    return window;
  }
  // Halves first, so that no sum or difference leaves the finite numbers.
  const double xMid = xLo / 2 + xHi / 2, zMid = zLo / 2 + zHi / 2;
  // The span is padded by 2.3 times the larger half-extent plus 10 cm, with a 0.1 m floor on the
  // half-extent. For example, x from -0.3 to 0.3 and z from 0 to 0.2 gives half-extents 0.3 and
  // 0.1, so the span is 0.3 * 2.3 + 0.1 = 0.79 m. A single point gives 0.33 m.
  double span = std::max({xHi / 2 - xLo / 2, zHi / 2 - zLo / 2, 0.1}) * 2.3 + 0.1;
  // Far from the origin a window of centimetres is finer than the numbers
  // there can tell apart (a float holds about 7 digits): the grid's steps
  // would not move its lines on.
  span = std::max(span, std::max(std::fabs(xMid), std::fabs(zMid)) * kFinestRelativeSpan);
  window.span = span;
  window.xMin = xMid - span / 2;
  window.zMin = zMid - span / 2;
  return window;
}

// A grid step that gives a handful of lines.
double GridStep(double span) {
  // The step is the first listed step that gives at most 12 intervals. A 0.79 m span fails 0.05
  // (15.8 intervals) and takes 0.1 (7.9).
  const double steps[] = {0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0};
  for (double step : steps) {
    if (span / step <= 12) {
      return step;
    }
  }
  // Spans beyond 1200 m fall back to the power of ten at or above a tenth of the span. For
  // example, 5000 m gives ceil(log10(500)) = 3, so the step is 1000 m and there are 5 lines.
  return std::pow(10.0, std::ceil(std::log10(span / 10)));
}

// The grid lines' values from `from` over `span`: counted as whole steps, so
// that there are never more than the span holds whatever the values' size.
std::vector<double> GridValues(double from, double span, double step) {
  std::vector<double> values;
  const double first = std::ceil(from / step);
  // The 1e-9 slack keeps a line lying exactly on the far edge from being lost to rounding.
  const double last = std::floor((from + span) / step + 1e-9);
  // Indices are whole numbers of steps, and the cap of 64 bounds the output even if the step and
  // span disagree.
  for (double k = first; k <= last && values.size() < kMostGridLines; k += 1) {
    values.push_back(k * step);
  }
  return values;
}

// A grid label: metres with two decimals, or as many digits as tell the
// lines apart for coordinates too large for that.
std::string GridLabel(double value, double step, double largest) {
  char label[48];
  // Below a million metres, labels use two decimals. Values within 1e-9 of zero print as 0.00
  // rather than -0.00.
  if (largest < 1e6) {
    std::snprintf(label, sizeof label, "%.2f", std::fabs(value) < 1e-9 ? 0.0 : value);
  } else {
    // The digit count is enough to separate steps at this magnitude, clamped to 3 through 17. For
    // example, largest 2e6 with step 0.05 gives ceil(log10(4e7)) + 2 = 10 digits.
    const int digits =
        std::min(17, std::max(3, static_cast<int>(std::ceil(std::log10(largest / step))) + 2));
    std::snprintf(label, sizeof label, "%.*g", digits, value);
  }
  return label;
}

void Grid(std::string& svg, const Window& w) {
  const double step = GridStep(w.span);
  // One label format is chosen from the largest window edge and used on both axes.
  const double largest = std::max({std::fabs(w.xMin), std::fabs(w.xMin + w.span), std::fabs(w.zMin),
                                   std::fabs(w.zMin + w.span)});
  svg += "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  // Labels are collected apart and emitted after the grey stroke group, so they take the text
  // group's fill and size instead.
  std::string labels;
  for (double v : GridValues(w.xMin, w.span, step)) {
    const double x = w.X(v);
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(kPlotTop) + "\" x2=\"" + Number(x) +
           "\" y2=\"" + Number(kPlotTop + kPlotSize) + "\"/>\n";
    labels += "<text x=\"" + Number(x) + "\" y=\"" + Number(kPlotTop + kPlotSize + 16) +
              "\" text-anchor=\"middle\">" + GridLabel(v, step, largest) + "</text>\n";
  }
  for (double v : GridValues(w.zMin, w.span, step)) {
    const double y = w.Y(v);
    svg += "<line x1=\"" + Number(kPlotLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" +
           Number(kPlotLeft + kPlotSize) + "\" y2=\"" + Number(y) + "\"/>\n";
    labels += "<text x=\"" + Number(kPlotLeft - 6) + "\" y=\"" + Number(y + 4) +
              "\" text-anchor=\"end\">" + GridLabel(v, step, largest) + "</text>\n";
  }
  svg += "</g>\n<g font-size=\"11\" fill=\"#555\">\n" + labels + "</g>\n";
  svg += "<rect x=\"" + Number(kPlotLeft) + "\" y=\"" + Number(kPlotTop) + "\" width=\"" +
         Number(kPlotSize) + "\" height=\"" + Number(kPlotSize) +
         "\" fill=\"none\" stroke=\"#999\"/>\n";
  svg += "<text x=\"" + Number(kPlotLeft + kPlotSize / 2) + "\" y=\"" +
         Number(kPlotTop + kPlotSize + 36) +
         "\" text-anchor=\"middle\" font-size=\"13\">x (m), right</text>\n";
  svg += "<text transform=\"translate(" + Number(kPlotLeft - 50) + " " +
         Number(kPlotTop + kPlotSize / 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">z (m), forward (-z) up</text>\n";
}

// One polyline per stretch of samples with the same turn state; points less
// than half a pixel from the last one drawn are skipped.
void HandPaths(std::string& svg, const std::vector<TrackSample>& samples, const Window& w,
               int hand) {
  // A stretch is written only if it kept at least two points, so a lone point is dropped. Turned
  // stretches are drawn thicker and dashed.
  std::string points;
  bool open = false;
  bool turned = false;
  double lastX = 0, lastY = 0;
  size_t count = 0;
  auto flush = [&]() {
    if (open && count >= 2) {
      svg += "<polyline fill=\"none\" stroke=\"" + std::string(kHandColour[hand]) +
             "\" stroke-width=\"" + (turned ? "2.2\" stroke-dasharray=\"6 4\"" : "1.6\"") +
             " points=\"" + points + "\"/>\n";
    }
    open = false;
    points.clear();
    count = 0;
  };
  for (const TrackSample& s : samples) {
    // An invalid or non-finite sample ends the stretch, so gaps in tracking are never bridged by a
    // straight segment.
    if (!s.valid[hand] || !Finite(s.hand[hand])) {
      flush();
      continue;
    }
    // A change of turn state closes the current polyline, and the new one starts at this sample.
    if (open && s.turned != turned) {
      flush();
    }
    const double x = w.X(s.hand[hand][0]);
    const double y = w.Y(s.hand[hand][2]);
    // Skipped points leave lastX and lastY unchanged, so a slow drift is still drawn once it adds
    // up to half a pixel.
    if (open && std::hypot(x - lastX, y - lastY) < 0.5) {
      continue;
    }
    if (!points.empty()) {
      points.push_back(' ');
    }
    points += Number(x) + "," + Number(y);
    ++count;
    open = true;
    turned = s.turned;
    lastX = x;
    lastY = y;
  }
  flush();
}

void HeadAndTurns(std::string& svg, const std::vector<TrackSample>& samples,
                  const TurnReport& turns, const Window& w) {
  // The head's own (small) path and its mean position.
  std::string points;
  // The mean position uses every finite head sample, but the path draws only every fourth one.
  double sum[2] = {0, 0};
  size_t heads = 0;
  for (const TrackSample& s : samples) {
    if (!Finite(s.head)) {
      continue;
    }
    sum[0] += s.head[0];
    sum[1] += s.head[2];
    ++heads;
    // Samples counted 1, 5, 9 and so on are drawn. For example, five finite samples yield points
    // from the 1st and the 5th.
    if (heads % 4 != 1) {
      continue;
    }
    if (!points.empty()) {
      points.push_back(' ');
    }
    points += Number(w.X(s.head[0])) + "," + Number(w.Y(s.head[2]));
  }
  if (heads == 0) {
    return;
  }
  svg += "<polyline fill=\"none\" stroke=\"" + std::string(kHeadColour) +
         "\" stroke-width=\"1\" points=\"" + points + "\"/>\n";
  const double hx = w.X(sum[0] / heads), hy = w.Y(sum[1] / heads);
  svg += "<circle cx=\"" + Number(hx) + "\" cy=\"" + Number(hy) +
         "\" r=\"9\" fill=\"#f2f2f2\" stroke=\"" + kHeadColour + "\" stroke-width=\"1.5\"/>\n";
  // The nose points forward (up).
  svg += "<path d=\"M" + Number(hx - 4) + "," + Number(hy - 8) + " L" + Number(hx) + "," +
         Number(hy - 14) + " L" + Number(hx + 4) + "," + Number(hy - 8) +
         "\" fill=\"none\" stroke=\"" + kHeadColour + "\"/>\n";
  svg += "<text x=\"" + Number(hx - 13) + "\" y=\"" + Number(hy + 4) +
         "\" font-size=\"12\" text-anchor=\"end\" fill=\"" + kHeadColour + "\">head</text>\n";

  // Each turn centre, with a half-turn arrow about it.
  for (size_t i = 0; i < turns.phases.size(); ++i) {
    const TurnPhase& phase = turns.phases[i];
    // A non-finite first phase is skipped here before the i > 0 test, so no arrow is drawn at all.
    if (!Finite(phase.centre)) {
      continue;
    }
    const double cx = w.X(phase.centre[0]), cy = w.Y(phase.centre[2]);
    svg += "<path d=\"M" + Number(cx - 5) + "," + Number(cy - 5) + " L" + Number(cx + 5) + "," +
           Number(cy + 5) + " M" + Number(cx - 5) + "," + Number(cy + 5) + " L" + Number(cx + 5) +
           "," + Number(cy - 5) + "\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    if (i > 0) {
      continue;  // one arrow is enough to read the picture
    }
    // The radius is 0.1 m in pixels but never less than 30 px, so the arrow stays readable in wide
    // windows.
    const double r = std::max(w.Length(0.1), 30.0);
    // From the front (up) round the right side to the back.
    svg += "<path d=\"M" + Number(cx) + "," + Number(cy - r) + " A" + Number(r) + "," + Number(r) +
           " 0 0 1 " + Number(cx) + "," + Number(cy + r) +
           "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.2\" marker-end=\"url(#arrow)\"/>\n";
    svg += "<text x=\"" + Number(cx + r + 6) + "\" y=\"" + Number(cy + 4) +
           "\" font-size=\"12\">half turn about the head</text>\n";
  }
}

void Legend(std::string& svg, const std::vector<TrackSample>& samples, const TurnReport& turns) {
  const double x = kPlotLeft + kPlotSize + 20;
  double y = kPlotTop + 10;
  // Each entry advances y by 22 px. Dashed entries use the same stroke settings as turned paths.
  auto line = [&](const char* colour, bool dashed, const std::string& label) {
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(x + 28) +
           "\" y2=\"" + Number(y) + "\" stroke=\"" + colour + "\" stroke-width=\"" +
           (dashed ? "2.2\" stroke-dasharray=\"6 4\"" : "1.6\"") + "/>\n";
    svg += "<text x=\"" + Number(x + 36) + "\" y=\"" + Number(y + 4) + "\">" + Escape(label) +
           "</text>\n";
    y += 22;
  };
  svg += "<g font-size=\"12\">\n";
  line(kHandColour[kLeft], false, "left hand");
  line(kHandColour[kRight], false, "right hand");
  line(kHandColour[kLeft], true, "left, turned");
  line(kHandColour[kRight], true, "right, turned");
  line(kHeadColour, false, "head");
  svg += "<path d=\"M" + Number(x + 9) + "," + Number(y - 5) + " L" + Number(x + 19) + "," +
         Number(y + 5) + " M" + Number(x + 9) + "," + Number(y + 5) + " L" + Number(x + 19) + "," +
         Number(y - 5) + "\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
  svg += "<text x=\"" + Number(x + 36) + "\" y=\"" + Number(y + 4) + "\">turn centre</text>\n";
  y += 34;
  if (turns.phases.empty()) {
    svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\">no turn-around</text>\n";
  } else {
    svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\">turned around:</text>\n";
    // At most 8 phase time ranges are listed, so the legend stays inside the image.
    for (size_t i = 0; i < turns.phases.size() && i < 8; ++i) {
      y += 18;
      const TurnPhase& phase = turns.phases[i];
      char span[64];
      // phase.first and phase.last index samples without a bounds check, so they must lie within
      // samples.
      std::snprintf(span, sizeof span, "%.1f - %.1f s", samples[phase.first].seconds,
                    samples[phase.last].seconds);
      svg += "<text x=\"" + Number(x + 10) + "\" y=\"" + Number(y) + "\">" + span + "</text>\n";
    }
  }
  svg += "</g>\n";
}

}  // namespace

std::string RenderSvg(const std::vector<TrackSample>& samples, const TurnReport& turns,
                      const PlotText& text) {
  const Window window = FitWindow(samples, turns);
  std::string svg;
  // Reserving 64 KiB only avoids early reallocations; the string still grows past it as needed.
  svg.reserve(64 * 1024);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
         Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
         "\" font-family=\"sans-serif\">\n";
  svg +=
      "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"8\" "
      "markerHeight=\"8\" orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 "
      "z\"/></marker></defs>\n";
  // The white background comes first, so every later element is painted over it.
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  svg += "<text x=\"" + Number(kPlotLeft) + "\" y=\"28\" font-size=\"17\">" + Escape(text.title) +
         "</text>\n";
  svg += "<text x=\"" + Number(kPlotLeft) + "\" y=\"50\" font-size=\"12\" fill=\"#555\">" +
         Escape(text.subtitle) + "</text>\n";
  // The head and turn marks are drawn before the hands, so hand paths lie on top.
  Grid(svg, window);
  HeadAndTurns(svg, samples, turns, window);
  for (int hand = 0; hand < 2; ++hand) {
    HandPaths(svg, samples, window, hand);
  }
  Legend(svg, samples, turns);
  // The grid, legend and default window are still drawn when there are no samples, with this
  // notice laid over the middle.
  if (samples.empty()) {
    svg += "<text x=\"" + Number(kPlotLeft + kPlotSize / 2) + "\" y=\"" +
           Number(kPlotTop + kPlotSize / 2) +
           "\" text-anchor=\"middle\" font-size=\"15\">no poses reached the host</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace sim
