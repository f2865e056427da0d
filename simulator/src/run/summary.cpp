/*
 * Builds the text summary printed at the end of a run from a RunReport, the kept track samples and
 * the turn-around analysis. FormatSummary joins four sections in a fixed order: the run and its
 * controllers, the event counts, the turn-around, and the files written. The run section itself
 * appends the delivery, loss, latency and jitter lines. Each helper returns whole lines that end
 * in a newline, and a helper with nothing to report returns an empty string, so its part simply
 * drops out. Long lists go through ListLines, which caps them at ten lines however badly a run
 * went.
 */
#include "run/summary.h"

#include <cstdio>

#include "format.h"
#include "qiro_pose_check.h"

namespace sim {
namespace {

// The cast makes a uint64_t count match %llu on every platform, since uint64_t need not be the
// same type as unsigned long long.
unsigned long long U(uint64_t value) { return static_cast<unsigned long long>(value); }

// Takes a z offset from the head: negative reads as in front, zero or positive as behind, so an
// offset of exactly 0 counts as behind.
const char* Side(double z) { return z < 0.0 ? "in front of" : "behind"; }

// One item a line, so that none is cut off at 80 columns; a machine that
// starves the kit all the time gets the first ones and the count.
std::string ListLines(const char* title, const std::vector<std::string>& items) {
  const size_t kShown = 10;
  const bool cut = items.size() > kShown;
  // When cut, the first kShown - 1 items are shown, then a count line, then the last item, so
  // there are at most eleven lines for ten items' worth. For example, 25 items give items 1 to 9,
  // "15 more, the last:" and item 25, which is 9 + 15 + 1 = 25.
  const size_t first = cut ? kShown - 1 : items.size();
  std::string text;
  for (size_t i = 0; i < first; ++i) {
    // Only the first line carries the title; the others get an empty 16-wide field, so the items
    // line up in one column.
    text += os::Format("  %-16s %s\n", i == 0 ? title : "", items[i].c_str());
  }
  if (cut) {
    // `cut` guarantees that size exceeds kShown, so this count is at least 1 and cannot wrap
    // around.
    text += os::Format("                   ... %llu more, the last:\n", U(items.size() - kShown));
    text += os::Format("                   %s\n", items.back().c_str());
  }
  return text;
}

// How the kit delivered: its pace while delivering, the threads its frames
// came on, and every stop of its frames.
std::string DeliveryLines(const DeliveryReport& d) {
  // With no frames there is no pace or interval to show, so the whole delivery part is left out.
  if (d.frames == 0) {
    return std::string();
  }
  std::string text =
      os::Format("  delivery         %.1f frames/s while delivering, from %llu thread%s\n", d.rate,
                 U(d.threads), d.threads == 1 ? "" : "s");
  // The intervals are held in seconds and are printed in milliseconds.
  text +=
      os::Format("  frame intervals  median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n",
                 d.medianInterval * 1e3, d.p99Interval * 1e3, d.longestGap * 1e3);
  if (d.stops.empty()) {
    // An empty list still prints the stop threshold, so "none" is read against the limit in force
    // rather than as not measured.
    return text + os::Format("  stops            none longer than %g s\n", d.stopLimit);
  }
  std::vector<std::string> stops;
  for (const DeliveryStop& stop : d.stops) {
    // Each stop becomes one text item and goes through ListLines, so a run full of stops still
    // prints at most eleven lines.
    stops.push_back(StopText(stop));
  }
  return text + ListLines("stops", stops);
}

// Each loss of tracking as the host saw it, under the limit in force.
std::string LossLines(const RunReport& report) {
  // A limit of 0 means the driver reports no loss at all, so this case is kept apart from a run
  // that had a limit and no losses.
  if (report.lossLimitMs == 0) {
    return "  losses           none: tracking_loss_ms is 0 (the driver never reports one)\n";
  }
  if (report.losses.empty()) {
    // The limit is named so that "none" is read against it.
    return os::Format("  losses           none (loss limit %u ms)\n", report.lossLimitMs);
  }
  std::vector<std::string> losses;
  for (const HostLoss& loss : report.losses) {
    losses.push_back(LossText(loss));
  }
  // The limit line comes first, then the capped list of losses.
  return os::Format("  loss limit       %u ms\n", report.lossLimitMs) + ListLines("losses", losses);
}

// From the kit's call of the listener to the pose's arrival at the host.
std::string LatencyLines(const PoseLatency& l) {
  // With no poses there are no latency figures, so the part is left out.
  if (l.poses == 0) {
    return std::string();
  }
  // The figures are in seconds and are printed as milliseconds with three decimals.
  return os::Format("  kit to host      median %.3f ms, 99th percentile %.3f ms, longest %.3f ms\n",
                    l.median * 1e3, l.p99 * 1e3, l.longest * 1e3);
}

// Each hand's poses against the synthetic motion's noise-free path.
std::string JitterLines(const RunReport& report) {
  // Only a run over the synthetic motion has a noise-free path to measure against; any other run
  // prints nothing here.
  if (!report.pathMeasured) {
    return std::string();
  }
  std::string text;
  for (int hand = 0; hand < 2; ++hand) {
    const JitterReport& j = report.jitter[hand];
    // A non-empty reason overrides both hands, even a hand with frames, and the reason is repeated
    // on each hand's line.
    if (!report.pathNotComparable.empty()) {
      text += os::Format("  %-5s jitter     not measured (%s)\n", HandName(hand),
                         report.pathNotComparable.c_str());
    } else if (j.frames == 0) {
      text +=
          os::Format("  %-5s jitter     not measured (too few tracked poses)\n", HandName(hand));
    } else {
      text += os::Format(
          "  %-5s jitter     %.2f mm around the noise-free path, lag %.1f ms "
          "(%llu frames)\n",
          HandName(hand), j.jitterMm, j.lagMs, U(j.frames));
    }
  }
  return text;
}

// The driver, the run, and what each controller got and sent.
std::string RunLines(const RunReport& report) {
  std::string text = os::Format("  driver           %s\n", report.libraryPath.c_str());
  text += os::Format("  run              %.1f s, %s\n", report.seconds, report.source.c_str());
  if (!report.settings.empty()) {
    text += os::Format("  settings         %s\n", report.settings.c_str());
  }
  // Each change is printed on its own line, in the order the driver applied it.
  for (const std::string& change : report.settingsChanges) {
    text += os::Format("  settings changed at %s\n", change.c_str());
  }
  text += os::Format("  frames delivered %llu by qiroRuntime (%llu with both controllers active)\n",
                     U(report.framesDelivered), U(report.framesWhileActive));
  // This line appears only when some frames came after close; otherwise it is left out.
  if (report.framesAfterClose != 0) {
    text += os::Format("                   %llu after close_Qiro_ZeroMQ returned (not passed on)\n",
                       U(report.framesAfterClose));
  }
  // These four parts follow the frame counts in a fixed order, and any of them may add no lines.
  text += DeliveryLines(report.delivery);
  text += LossLines(report);
  text += LatencyLines(report.latency);
  text += JitterLines(report);
  for (int hand = 0; hand < 2; ++hand) {
    const ControllerReport& c = report.hands[hand];
    // An empty serial means the driver never announced this hand.
    if (c.serial.empty()) {
      text += os::Format("  %-5s controller not announced\n", HandName(hand));
    } else {
      text += os::Format("  %-5s controller %s, id %u, %s\n", HandName(hand), c.serial.c_str(),
                         c.objectId, c.activated ? "activated" : "NOT activated");
    }
  }
  text += os::Format("  poses to host    left %llu, right %llu\n", U(report.hands[kLeft].poses),
                     U(report.hands[kRight].poses));
  // This line is printed only when either hand refused a pose. The bound is cast to double because
  // %g needs a double whatever type the constant has.
  if (report.hands[kLeft].refused + report.hands[kRight].refused != 0) {
    text += os::Format(
        "  refused poses    left %llu, right %llu (not finite, beyond %g m or no rotation: the "
        "driver keeps the last good pose)\n",
        U(report.hands[kLeft].refused), U(report.hands[kRight].refused),
        static_cast<double>(qiro::kPoseBoundMetres));
  }
  text += os::Format("  host reads       left %llu, right %llu (pose and input state at 90 Hz)\n",
                     U(report.hands[kLeft].reads), U(report.hands[kRight].reads));
  return text;
}

// Events per hand, haptic pulses, wake-ups and calls nobody expected.
std::string EventLines(const RunReport& report) {
  std::string text;
  for (int hand = 0; hand < 2; ++hand) {
    const HandCounts& counts = report.hands[hand].counts;
    text += os::Format("  events, %-5s    ", HandName(hand));
    // One line per hand lists every event kind in index order, separated by commas; the first kind
    // gets no leading comma.
    for (int kind = 0; kind < kEventKinds; ++kind) {
      text += os::Format("%s%s %llu", kind == 0 ? "" : ", ", EventKindName(kind),
                         U(counts.events[kind]));
    }
    text += "\n";
  }
  text += os::Format(
      "  haptic pulses    left %llu, right %llu (on trigger presses); %llu reached qiroRuntime\n",
      U(report.hands[kLeft].pulses), U(report.hands[kRight].pulses),
      U(report.pulsesReachedRuntime));
  text += os::Format("  wake-ups         %llu (Y key)\n", U(report.wakeUps));
  // Unexpected calls are shown only when there were any.
  if (report.strays != 0) {
    text += os::Format("  unexpected calls %llu\n", U(report.strays));
  }
  return text;
}

// The turn-around phases and where each hand was before and during them.
std::string TurnLines(const std::vector<TrackSample>& samples, const TurnReport& turns) {
  if (turns.phases.empty()) {
    return "  turn-around      none in this run\n";
  }
  std::string text = os::Format("  turn-around      %llu phase%s:", U(turns.phases.size()),
                                turns.phases.size() == 1 ? "" : "s");
  // Only the first two phases are spelt out with their time span and head centre; a third or later
  // phase adds "; ..." instead.
  for (size_t i = 0; i < turns.phases.size() && i < 2; ++i) {
    const TurnPhase& phase = turns.phases[i];
    // Phase indices point into `samples`, so this must be the same vector that AnalyseTurns was
    // given.
    text += os::Format("%s %.1f-%.1f s about x %+.2f z %+.2f", i == 0 ? "" : ";",
                       samples[phase.first].seconds, samples[phase.last].seconds,
                       static_cast<double>(phase.centre[0]), static_cast<double>(phase.centre[2]));
  }
  text += turns.phases.size() > 2 ? "; ...\n" : "\n";
  for (int hand = 0; hand < 2; ++hand) {
    const HandTurn& t = turns.hand[hand];
    // A hand needs samples on both sides, because its mean offsets exist only then; otherwise they
    // stay 0 and would mislead.
    if (t.beforeCount == 0 || t.turnedCount == 0) {
      text += os::Format("    %-5s hand     not seen both facing forward and turned around\n",
                         HandName(hand));
      continue;
    }
    text += os::Format("    %-5s hand     forward: %s the head (x %+.2f, z %+.2f)\n",
                       HandName(hand), Side(t.before[1]), t.before[0], t.before[1]);
    text += os::Format("                   turned:  %s the head (x %+.2f, z %+.2f), %s\n",
                       Side(t.turned[1]), t.turned[0], t.turned[1],
                       t.mirrored ? "mirrored" : "NOT mirrored");
  }
  return text;
}

// The files the run wrote.
std::string FileLines(const RunReport& report) {
  std::string text;
  // Each file is listed only when its path was given.
  if (!report.recordPath.empty()) {
    text += os::Format("  trace recorded   %s\n", report.recordPath.c_str());
  }
  if (!report.callsPath.empty()) {
    text += os::Format("  host calls       %s\n", report.callsPath.c_str());
  }
  if (!report.plotPath.empty()) {
    text += os::Format("  plot             %s\n", report.plotPath.c_str());
  }
  return text;
}

}  // namespace

// The parts are joined in a fixed order, after a blank line and a title.
std::string FormatSummary(const RunReport& report, const std::vector<TrackSample>& samples,
                          const TurnReport& turns) {
  // Lines stay within 80 columns: wine's console wraps there.
  return "\nqiro_sim summary\n" + RunLines(report) + EventLines(report) +
         TurnLines(samples, turns) + FileLines(report);
}

}  // namespace sim
