// Unit tests of what qiro_sim reports about the kit's delivery: frames told
// apart from the poses that reach the host, the pace, the threads and the
// stops, and the lines the live view and the summary show for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/delivery.h"
#include "hands.h"
#include "run/host_poses.h"
#include "run/live_view.h"
#include "run/summary.h"

namespace sim {
namespace {

// One frame handed to Delivery::Frame: when it came, in seconds of the run, and the id of the
// thread that delivered it.
struct FrameArrival {
  double seconds;
  uint64_t thread;
};

// Inputs of one run (stop limit, frames, end time) and the report it must give; medianMs and
// longestMs are milliseconds, while the report holds seconds.
struct DeliveryCase {
  const char* name;
  double stopLimit;
  std::vector<FrameArrival> frames;
  double end;
  uint64_t count;
  size_t threads;
  double rate;
  double medianMs;
  double longestMs;
  std::vector<std::string> stops;  // StopText of each
};

// Each case feeds its frames to a fresh Delivery and reads the report at the run's end. For
// example, in the stop case the intervals are 10, 10, 2500 and 10 ms. The 2.5 s pause is over the
// 0.5 s limit, so it becomes a stop. The rate then counts only the three other intervals over
// their 0.03 s: 3 / 0.03 = 100 frames a second.
TEST(Delivery, TellsFramesThreadsAndStopsAsTheKitDeliveredThem) {
  const DeliveryCase cases[] = {
      {"frames 10 ms apart",
       0.5,
       {{0.00, 7}, {0.01, 7}, {0.02, 7}},
       0.03,
       3,
       1,
       100.0,
       10.0,
       10.0,
       {}},
      {"two threads whose frames interleave",
       0.5,
       {{0.000, 1}, {0.002, 2}, {0.010, 1}},
       0.011,
       3,
       2,
       200.0,
       2.0,
       8.0,
       {}},
      {"a pause longer than the limit is a stop, and its time is left out of the rate",
       0.5,
       {{0.0, 7}, {0.01, 7}, {0.02, 7}, {2.52, 7}, {2.53, 7}},
       2.53,
       5,
       1,
       100.0,
       10.0,
       2500.0,
       {"at 0.0 s for 2.5 s"}},
      {"a pause of the limit itself is none",
       0.5,
       {{0.0, 7}, {0.5, 7}, {0.51, 7}},
       0.51,
       3,
       1,
       2.0 / 0.51,
       10.0,
       500.0,
       {}},
      {"a limit of 50 ms names a pause of 60 ms",
       0.05,
       {{0.0, 7}, {0.01, 7}, {0.07, 7}, {0.08, 7}},
       0.08,
       4,
       1,
       100.0,
       10.0,
       60.0,
       {"at 0.0 s for 0.1 s"}},
      {"a limit of 1 s passes a pause of 0.9 s over",
       1.0,
       {{0.0, 7}, {0.9, 7}, {0.91, 7}},
       0.91,
       3,
       1,
       2.0 / 0.91,
       10.0,
       900.0,
       {}},
      {"no frame from the last one to the end of the run",
       0.5,
       {{0.0, 7}, {0.01, 7}, {0.02, 7}},
       3.02,
       3,
       1,
       100.0,
       10.0,
       3000.0,
       {"at 0.0 s, none since (3.0 s until the run ended)"}},
      {"a stop that ended the run",
       0.5,
       {{4.0, 7}, {4.01, 7}},
       14.21,
       2,
       1,
       100.0,
       10.0,
       10200.0,
       {"at 4.0 s for 10.2 s (the run was ended)"}},
      {"no frame at all", 0.5, {}, 10.0, 0, 0, 0.0, 0.0, 0.0, {}},
  };
  // A new Delivery for each case, so that no frame or stop carries over from the case before.
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Delivery delivery(c.stopLimit);
    for (const FrameArrival& frame : c.frames) {
      delivery.Frame(frame.seconds, frame.thread);
    }
    // The end may lie well after the last frame; that trailing silence still counts towards
    // longestGap and can make a stop, as in the last two cases with frames.
    const DeliveryReport report = delivery.Report(c.end);
    EXPECT_EQ(report.frames, c.count);
    EXPECT_EQ(report.threads, c.threads);
    EXPECT_NEAR(report.rate, c.rate, 1e-6);
    // Times are scaled to milliseconds so that the 1e-3 tolerance means one microsecond.
    EXPECT_NEAR(report.medianInterval * 1e3, c.medianMs, 1e-3);
    EXPECT_NEAR(report.longestGap * 1e3, c.longestMs, 1e-3);
    std::vector<std::string> stops;
    // Stops are compared as their printed text, so start, length and wording are all checked
    // together.
    for (const DeliveryStop& stop : report.stops) {
      stops.push_back(StopText(stop));
    }
    EXPECT_EQ(stops, c.stops);
  }
}

// The default-constructed Delivery reports no stop for a 100 ms interval, so its default limit
// lies above 0.1 s.
TEST(Delivery, RateAndPercentilesByNearestRank) {
  // 101 frames a second apart in all: intervals of 1, 2, ... 100 ms, shuffled.
  Delivery delivery;
  double seconds = 0.0;
  delivery.Frame(seconds, 1);
  for (int i = 0; i < 100; ++i) {
    const int ms = (i * 37) % 100 + 1;  // 37 and 100 share no factor: each once
    seconds += ms / 1000.0;
    delivery.Frame(seconds, 1);
  }
  const DeliveryReport report = delivery.Report(seconds);
  EXPECT_EQ(report.frames, 101u);
  EXPECT_NEAR(seconds, 5.05, 1e-9);
  // The rate is 100 intervals divided by the 5.05 s from the first frame to the last.
  EXPECT_NEAR(report.rate, 100.0 / 5.05, 1e-6);
  // Nearest rank over 100 sorted intervals: the median is the 50th (50 ms) and the 99th percentile
  // the 99th (99 ms).
  EXPECT_NEAR(report.medianInterval * 1e3, 50.0, 1e-3);
  EXPECT_NEAR(report.p99Interval * 1e3, 99.0, 1e-3);
  EXPECT_NEAR(report.longestGap * 1e3, 100.0, 1e-3);
  EXPECT_TRUE(report.stops.empty());
}

TEST(Delivery, PercentilesOfAFewIntervals) {
  // Intervals of 10, 20 and 30 ms: the median is the middle one.
  Delivery delivery;
  for (double seconds : {0.0, 0.01, 0.03, 0.06}) {
    delivery.Frame(seconds, 1);
  }
  const DeliveryReport report = delivery.Report(0.06);
  EXPECT_NEAR(report.medianInterval * 1e3, 20.0, 1e-3);
  EXPECT_NEAR(report.p99Interval * 1e3, 30.0, 1e-3);
  // With an even count the median is the lower middle value (2 of 4 gives 20), not the mean of the
  // two middle values.
  EXPECT_DOUBLE_EQ(NearestRank({10, 20, 30}, 0.5), 20);
  EXPECT_DOUBLE_EQ(NearestRank({10, 20, 30, 40}, 0.5), 20);
  // 0.99 * 200 lands a hair above 198 in doubles: still the 198th value.
  std::vector<double> many;
  for (int i = 1; i <= 200; ++i) {
    many.push_back(i);
  }
  // Taking the ceiling of the raw product would give the 199th value, so NearestRank must absorb
  // that rounding error.
  EXPECT_DOUBLE_EQ(NearestRank(many, 0.99), 198);
}

TEST(Delivery, SilenceCountsFromTheLastFrame) {
  Delivery delivery;
  // With no frame yet there is no silence to report, whatever the clock says.
  EXPECT_EQ(delivery.SilenceAt(5.0), 0.0);  // before the first frame
  delivery.Frame(1.0, 1);
  // Silence is the clock minus the last frame's time: 3.5 - 1.0 = 2.5 s.
  EXPECT_NEAR(delivery.SilenceAt(3.5), 2.5, 1e-9);
  // A clock reading earlier than the last frame gives zero, never a negative silence.
  EXPECT_EQ(delivery.SilenceAt(0.5), 0.0);  // a frame recorded after the clock was read
}

// --------------------------------------------------- what the host received

KitClock::time_point At(double seconds) {
  // The offset in seconds is counted from KitClock's epoch; duration_cast truncates toward zero to
  // the clock's tick.
  return KitClock::time_point() +
         std::chrono::duration_cast<KitClock::duration>(std::chrono::duration<double>(seconds));
}

// These tests treat result 200 as tracked and 201 as not; every pose is valid and connected, so
// the result alone decides.
HostPose Pose(double seconds, int hand, bool tracked, uint64_t thread = 9) {
  HostPose pose;
  pose.time = At(seconds);
  pose.thread = thread;
  pose.hand = hand;
  pose.result = tracked ? 200 : 201;
  pose.valid = true;
  pose.connected = true;
  return pose;
}

// A loss is counted from the first untracked pose after a tracked one until tracking returns. If
// tracking never returns, the loss runs to the end: the right hand lost at 2.0 s in a run ending
// at 4.5 s gives 2.5 s.
TEST(HostPoses, EachLossAsTheHostSawIt) {
  struct Case {
    const char* name;
    std::vector<HostPose> poses;
    double end;
    std::vector<std::string> losses;
  };
  const Case cases[] = {
      {"both hands lost together and back",
       {Pose(1.0, kLeft, true), Pose(1.0, kRight, true), Pose(1.5, kLeft, false),
        Pose(1.5, kRight, false), Pose(3.0, kLeft, true), Pose(3.0, kRight, true)},
       5.0,
       {"at 1.5 s for 1.5 s, both hands"}},
      {"one hand only, not tracked again",
       {Pose(1.0, kLeft, true), Pose(1.0, kRight, true), Pose(2.0, kRight, false)},
       4.5,
       {"at 2.0 s, right hand, not tracked again (2.5 s until the run ended)"}},
      {"a pose out of range before the first tracked one is no loss",
       {Pose(0.5, kLeft, false), Pose(1.0, kLeft, true)},
       2.0,
       {}},
      {"two losses apart",
       {Pose(1.0, kLeft, true), Pose(2.0, kLeft, false), Pose(2.5, kLeft, true),
        Pose(4.0, kLeft, false), Pose(4.2, kLeft, true)},
       5.0,
       {"at 2.0 s for 0.5 s, left hand", "at 4.0 s for 0.2 s, left hand"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> losses;
    // Loss times are given relative to At(0.0), the run's start.
    for (const HostLoss& loss : HostLosses(c.poses, At(0.0), c.end)) {
      losses.push_back(LossText(loss));
    }
    EXPECT_EQ(losses, c.losses);
  }
}

// Each pose's latency is measured from the kit frame on its own thread: 0.1, 0.3 and 0.2 ms.
// Sorted, the median by nearest rank is 0.2 ms. The pose on thread 5 has no frame on that thread
// and is left out of the count.
TEST(HostPoses, KitToHostTimeFromTheFrameOnThePosesThread) {
  std::vector<KitFrame> frames(3);
  frames[0].time = At(1.000);
  frames[0].thread = 1;
  frames[1].time = At(1.010);
  frames[1].thread = 2;
  frames[2].time = At(1.020);
  frames[2].thread = 1;
  const std::vector<HostPose> poses = {
      Pose(1.0001, kLeft, true, 1),  // 0.1 ms after the first frame, same thread
      Pose(1.0103, kLeft, true, 2),  // 0.3 ms after the second
      Pose(1.0202, kLeft, true, 1),  // 0.2 ms after the third
      Pose(1.5, kLeft, false, 5),    // the loss check's thread: no frame
  };
  const PoseLatency latency = PoseLatencies(frames, poses);
  EXPECT_EQ(latency.poses, 3u);
  EXPECT_NEAR(latency.median * 1e3, 0.2, 1e-6);
  EXPECT_NEAR(latency.longest * 1e3, 0.3, 1e-6);
}

// One sample per kit frame. Sample 0 has the left pose that arrived 10 ms after the first frame,
// but not the right pose, which arrived after the second frame.
TEST(HostPoses, PlotSamplesPairTheKitsHeadWithTheHostsPoses) {
  std::vector<KitFrame> frames(2);
  frames[0].time = At(1.0);
  frames[0].head[2] = 0.5;
  frames[1].time = At(1.1);
  frames[1].head[2] = 0.7;
  frames[1].turned = true;
  HostPose left = Pose(1.01, kLeft, true);
  left.position[0] = -0.2f;
  HostPose right = Pose(1.11, kRight, true);
  right.position[0] = 0.3f;
  const std::vector<TrackSample> samples = PlotSamples(frames, {left, right}, At(0.0));
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_NEAR(samples[0].seconds, 1.0, 1e-9);
  // The kit's head z of 0.5 appears as -0.5 once turned into the host's axes.
  EXPECT_FLOAT_EQ(samples[0].head[2], -0.5f);  // the host's axes
  EXPECT_TRUE(samples[0].valid[kLeft]);
  EXPECT_FALSE(samples[0].valid[kRight]);  // none received yet
  EXPECT_FLOAT_EQ(samples[0].hand[kLeft][0], -0.2f);
  EXPECT_TRUE(samples[1].turned);
  EXPECT_TRUE(samples[1].valid[kRight]);
  EXPECT_FLOAT_EQ(samples[1].hand[kRight][0], 0.3f);
}

// ------------------------------------------------------------- what is shown

std::string LiveLines(const LiveStatus& status) {
  // The view writes to a real FILE, so a temporary file catches its output for comparison.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return std::string();
  }
  LiveView view(file, false, LiveMode::kLines);
  view.Update(status);
  // Finish runs before the file is read back, so anything it writes also ends up in the text.
  view.Finish();
  // A file opened for update needs a repositioning call between writing and reading; rewind also
  // moves back to the first byte.
  std::rewind(file);
  std::string text;
  char buffer[512];
  size_t got = 0;
  // Reads until fread returns 0, appending only the bytes each call actually got.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  // Closing a tmpfile also removes it.
  std::fclose(file);
  return text;
}

// Prints as x followed by "+1.000 -0.300" in the tracked lines.
LiveHand TrackedHand(double x) {
  LiveHand hand;
  hand.active = true;
  hand.snapshot.poseValid = true;
  hand.snapshot.tracked = true;
  hand.snapshot.everTracked = true;
  hand.snapshot.position[0] = x;
  hand.snapshot.position[1] = 1.0;
  hand.snapshot.position[2] = -0.3;
  return hand;
}

TEST(LiveView, ShowsEachControllerTrackedOrLostAndAPause) {
  struct Case {
    const char* name;
    LiveStatus status;
    std::string expected;
  };
  LiveStatus tracked;
  tracked.elapsed = 2.0;
  tracked.frames = 180;
  tracked.hands[kLeft] = TrackedHand(-0.2);
  tracked.hands[kRight] = TrackedHand(0.2);

  // Silence 2.74 s prints as "NO FRAME for 2.7 s" under the default limit. The left hand prints
  // LOST since 3.7 s, with the position it was last seen at.
  LiveStatus lost = tracked;
  lost.elapsed = 6.0;
  lost.silence = 2.74;
  lost.hands[kLeft].snapshot.tracked = false;  // not valid, or out of range
  lost.hands[kLeft].lostSince = 3.74;

  // Only the left hand is active and it has no valid pose yet; the right hand stays inactive.
  LiveStatus starting;
  starting.elapsed = 0.5;
  starting.hands[kLeft].active = true;

  // A pause within a loss limit of 1 s is no stop yet.
  LiveStatus withinLimit = tracked;
  withinLimit.silence = 0.8;
  withinLimit.stopLimit = 1.0;

  const Case cases[] = {
      {"both tracked", tracked,
       "qiro_sim   2.0 s  frames 180 (0/s)  facing forward  wake-ups 0\n"
       "  left  tracked -0.200 +1.000 -0.300 -          pad +0.0 +0.0    0 f/s   0 ev/s\n"
       "  right tracked +0.200 +1.000 -0.300 -          pad +0.0 +0.0    0 f/s   0 ev/s\n"},
      {"no frame for a while, the left one lost", lost,
       "qiro_sim   6.0 s  frames 180 (NO FRAME for 2.7 s)  facing forward  wake-ups 0\n"
       "  left  LOST since 3.7 s, left at -0.200 +1.000 -0.300\n"
       "  right tracked +0.200 +1.000 -0.300 -          pad +0.0 +0.0    0 f/s   0 ev/s\n"},
      {"a pause within the limit in force", withinLimit,
       "qiro_sim   2.0 s  frames 180 (0/s)  facing forward  wake-ups 0\n"
       "  left  tracked -0.200 +1.000 -0.300 -          pad +0.0 +0.0    0 f/s   0 ev/s\n"
       "  right tracked +0.200 +1.000 -0.300 -          pad +0.0 +0.0    0 f/s   0 ev/s\n"},
      {"before the first pose", starting,
       "qiro_sim   0.5 s  frames 0 (0/s)  facing forward  wake-ups 0\n"
       "  left  no pose yet\n"
       "  right not active\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = LiveLines(c.status);
    EXPECT_EQ(text, c.expected);
    size_t start = 0;
    // Every line ends in '\n', so find always succeeds and each line is measured without its
    // newline.
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      EXPECT_LE(end - start, 79u) << "wider than wine's console: "
                                  << text.substr(start, end - start);
      start = end + 1;
    }
  }
}

// Seconds are printed rounded to one decimal: 3.36 s gives "3.4 s". Intervals are printed in
// milliseconds: 0.01111 s gives "11.1 ms" and 2.1047 s gives "2104.7 ms".
TEST(Summary, GivesTheDeliveryAndEveryStop) {
  RunReport report;
  report.delivery.frames = 1200;
  report.delivery.rate = 89.94;
  report.delivery.medianInterval = 0.01111;
  report.delivery.p99Interval = 0.01432;
  report.delivery.longestGap = 2.1047;
  report.delivery.threads = 2;
  DeliveryStop stop;
  stop.start = 3.36;
  stop.seconds = 2.1047;
  // push_back stores this value of stop, so the same variable can be reused for the second stop.
  report.delivery.stops.push_back(stop);
  stop.start = 9.0;
  stop.seconds = 0.61;
  report.delivery.stops.push_back(stop);
  const std::string text = FormatSummary(report, {}, TurnReport());
  EXPECT_NE(text.find("\n  delivery         89.9 frames/s while delivering, from 2 threads\n"
                      "  frame intervals  median 11.1 ms, 99th percentile 14.3 ms, longest "
                      "2104.7 ms\n"
                      "  stops            at 3.4 s for 2.1 s\n"
                      "                   at 9.0 s for 0.6 s\n"),
            std::string::npos)
      << text;

  report.delivery.stops.clear();
  // One thread prints as "thread", in the singular.
  report.delivery.threads = 1;
  const std::string none = FormatSummary(report, {}, TurnReport());
  EXPECT_NE(none.find("  delivery         89.9 frames/s while delivering, from 1 thread\n"),
            std::string::npos)
      << none;
  // stopLimit is never set here, so the default prints as 0.5 s.
  EXPECT_NE(none.find("\n  stops            none longer than 0.5 s\n"), std::string::npos) << none;

  // A machine that starves the kit again and again: the first stops, the
  // count, and the last (the one that may have ended the run).
  for (int i = 0; i < 14; ++i) {
    stop.start = i;
    stop.seconds = 0.6;
    stop.ongoing = i == 13;
    report.delivery.stops.push_back(stop);
  }
  const std::string many = FormatSummary(report, {}, TurnReport());
  EXPECT_NE(many.find("                   at 8.0 s for 0.6 s\n"
                      "                   ... 4 more, the last:\n"
                      "                   at 13.0 s, none since (0.6 s until the run ended)\n"),
            std::string::npos)
      << many;
  // The stop at 9.0 s is among those only counted, so it must not appear.
  EXPECT_EQ(many.find("at 9.0 s"), std::string::npos) << many;
}

TEST(Summary, GivesTheLossesUnderTheLimitInForceAndTheKitToHostTime) {
  RunReport report;
  report.delivery.frames = 100;
  // A whole-number limit prints without decimals: "1 s".
  report.delivery.stopLimit = 1.0;
  report.lossLimitMs = 1000;
  report.latency.poses = 200;
  // Latencies are held in seconds and printed in milliseconds to three decimals: 0.000342 gives
  // "0.342 ms".
  report.latency.median = 0.000342;
  report.latency.p99 = 0.009881;
  report.latency.longest = 0.029898;
  HostLoss loss;
  loss.start = 3.9;
  loss.seconds = 1.6;
  // Both flags set print as "both hands".
  loss.hands[kLeft] = loss.hands[kRight] = true;
  report.losses.push_back(loss);
  const std::string text = FormatSummary(report, {}, TurnReport());
  EXPECT_NE(text.find("\n  stops            none longer than 1 s\n"
                      "  loss limit       1000 ms\n"
                      "  losses           at 3.9 s for 1.6 s, both hands\n"
                      "  kit to host      median 0.342 ms, 99th percentile 9.881 ms, longest "
                      "29.898 ms\n"),
            std::string::npos)
      << text;

  report.losses.clear();
  EXPECT_NE(FormatSummary(report, {}, TurnReport()).find("\n  losses           none (loss limit 1000 ms)\n"),
            std::string::npos);
  // A loss limit of 0 replaces the loss count with a line that names tracking_loss_ms.
  report.lossLimitMs = 0;
  EXPECT_NE(FormatSummary(report, {}, TurnReport())
                .find("\n  losses           none: tracking_loss_ms is 0 (the driver never reports one)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace sim
