// Unit tests of the simulated host's platform-neutral pieces: the trace
// reader, the track and its turn-around analysis, the plot, driver
// discovery's choice of folder, the command line and the call counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/call_stats.h"
#include "check/driver_discovery.h"
#include "file_utils.h"
#include "run/hand_loop.h"
#include "kit/kit_calls.h"
#include "path_split.h"
#include "path_utils.h"
#include "trace/replay_feeder.h"
#include "run/runtime_frames.h"
#include "sim_options.h"
#include "pictures/svg_plot.h"
#include "temp_folder.h"
#include "threads.h"
#include "trace/trace_reader.h"
#include "trace_bytes.h"
#include "run/track.h"

namespace sim {
namespace {

// ------------------------------------------------------------- trace reader

std::vector<unsigned char> TraceBytes(const std::vector<uint64_t>& times, size_t extraBytes = 0) {
  std::vector<unsigned char> bytes = test_support::TraceBytes(times, [](size_t i) {
    TrackingFrame frame{};
    frame.left.position[0] = static_cast<float>(i);
    frame.turnAround = static_cast<uint8_t>(i % 2);
    return frame;
  });
  bytes.insert(bytes.end(), extraBytes, 0xAB);
  return bytes;
}

TEST(TraceReader, ReadsWholeRecordsAndDropsACutOffTail) {
  std::vector<TraceRecord> records;
  std::string error;
  ASSERT_TRUE(ParseTrace(TraceBytes({0, 11111, 22222}, 100), &records, &error)) << error;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].timeMicroseconds, 11111u);
  EXPECT_EQ(records[2].frame.left.position[0], 2.0f);
  EXPECT_EQ(records[1].frame.turnAround, 1);
}

TEST(TraceReader, TimesNeverRunBackwards) {
  std::vector<TraceRecord> records;
  std::string error;
  ASSERT_TRUE(ParseTrace(TraceBytes({0, 5000, 3000, 9000}), &records, &error));
  EXPECT_EQ(records[2].timeMicroseconds, 5000u);
  EXPECT_EQ(records[3].timeMicroseconds, 9000u);
}

TEST(TraceReader, RejectsWrongHeaders) {
  struct Case {
    const char* name;
    size_t offset;
    unsigned char value;
  };
  const Case cases[] = {{"magic", 0, 'X'}, {"version", 8, 2}, {"frame size", 12, 0}};
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = TraceBytes({0});
    bytes[c.offset] = c.value;
    std::vector<TraceRecord> records;
    std::string error;
    EXPECT_FALSE(ParseTrace(bytes, &records, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::vector<TraceRecord> records;
  std::string error;
  EXPECT_FALSE(ParseTrace(std::vector<unsigned char>(5, 0), &records, &error));
}

// Read as a pipe hands it over (a few bytes at a time) through a buffer of
// a record and a half, a trace gives the same records as read whole.
TEST(TraceStream, PiecesAndASmallBufferGiveTheSameRecords) {
  const std::vector<unsigned char> bytes = TraceBytes({0, 11111, 9000, 40000, 50000}, 200);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{388}, size_t{100000}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    size_t offset = 0;
    TraceStream stream(600);
    std::string error;
    ASSERT_TRUE(stream.Begin(
        [&](unsigned char* buffer, size_t room, bool*, std::string*) {
          const size_t n = std::min({piece, room, bytes.size() - offset});
          std::memcpy(buffer, bytes.data() + offset, n);
          offset += n;
          return n;
        },
        "pipe", &error))
        << error;
    std::vector<uint64_t> times;
    std::vector<float> lefts;
    TraceRecord record;
    while (stream.Next(&record)) {
      times.push_back(record.timeMicroseconds);
      lefts.push_back(record.frame.left.position[0]);
    }
    EXPECT_EQ(times, (std::vector<uint64_t>{0, 11111, 11111, 40000, 50000}));
    EXPECT_EQ(lefts, (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(stream.Failed());
  }
}

// A trace that never ends (a device, a pipe whose writer goes on) is read
// record by record for as long as the replay asks; a read that fails ends
// the records and says why, naming the file.
TEST(TraceStream, EndlessInputAndReadFailures) {
  const std::vector<unsigned char> header = TraceBytes({});
  const std::vector<unsigned char> record = [] {
    std::vector<unsigned char> one = TraceBytes({7});
    return std::vector<unsigned char>(one.begin() + 16, one.end());
  }();
  struct Case {
    const char* name;
    uint64_t failAfterRecords;  // 0: never
    uint64_t records;           // read before the end
  };
  const Case cases[] = {{"endless", 0, 200000}, {"fails after 3 records", 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t produced = 0;  // bytes of records handed over
    size_t headerLeft = header.size();
    TraceStream stream;
    std::string error;
    ASSERT_TRUE(stream.Begin(
        [&](unsigned char* buffer, size_t room, bool* failed, std::string* reason) -> size_t {
          if (headerLeft > 0) {
            const size_t n = std::min(room, headerLeft);
            std::memcpy(buffer, header.data() + header.size() - headerLeft, n);
            headerLeft -= n;
            return n;
          }
          if (c.failAfterRecords != 0 && produced >= c.failAfterRecords * record.size()) {
            *failed = true;
            *reason = "Input/output error";
            return 0;
          }
          size_t n = std::min<size_t>(room, 1000);
          if (c.failAfterRecords != 0) {
            n = std::min<size_t>(n, c.failAfterRecords * record.size() - produced);
          }
          for (size_t i = 0; i < n; ++i) {
            buffer[i] = record[(produced + i) % record.size()];
          }
          produced += n;
          return n;
        },
        "/dev/endless", &error))
        << error;
    TraceRecord read;
    uint64_t count = 0;
    while (count < 200000 && stream.Next(&read)) {
      ++count;
    }
    EXPECT_EQ(count, c.records);
    EXPECT_EQ(stream.Failed(), c.failAfterRecords != 0);
    if (stream.Failed()) {
      EXPECT_EQ(stream.Error(), "cannot read /dev/endless: Input/output error");
    } else {
      EXPECT_EQ(read.timeMicroseconds, 7u);
    }
  }
}

// -------------------------------------------------------------------- track

TEST(Track, StaysWithinItsCapacityAndSpansTheWholeRun) {
  Track track(100);
  for (int i = 0; i < 10000; ++i) {
    TrackSample sample;
    sample.seconds = i;
    track.Add(sample);
  }
  const std::vector<TrackSample>& samples = track.Samples();
  ASSERT_LE(samples.size(), 100u);
  ASSERT_GE(samples.size(), 40u);
  EXPECT_EQ(samples.front().seconds, 0.0);
  EXPECT_GT(samples.back().seconds, 9000.0);
  for (size_t i = 1; i < samples.size(); ++i) {
    EXPECT_GT(samples[i].seconds, samples[i - 1].seconds);
    // Evenly thinned: one stride throughout.
    EXPECT_EQ(samples[i].seconds - samples[i - 1].seconds, samples[1].seconds - samples[0].seconds);
  }
}

// Hands at (±0.2, -0.4) from the head while facing forward; while turned,
// where the driver puts them: mirrored through the turn centre, or (for a
// faulty driver) left where they were.
std::vector<TrackSample> TurnRun(bool driverMirrors) {
  std::vector<TrackSample> samples;
  for (int i = 0; i < 300; ++i) {
    TrackSample s;
    s.seconds = i / 90.0;
    s.turned = i >= 100 && i < 200;
    // The head wanders a little; the centre is the head at the turn's start.
    s.head[0] = 0.01f * static_cast<float>(i % 7);
    s.head[1] = 1.6f;
    s.head[2] = 0.5f + 0.01f * static_cast<float>(i % 5);
    const float centre[3] = {0.01f * (100 % 7), 1.6f, 0.5f + 0.01f * (100 % 5)};
    for (int hand = 0; hand < 2; ++hand) {
      // A hand that moves (by an amount that averages out exactly).
      const float wobble = i % 2 == 0 ? 0.05f : -0.05f;
      const float offset[2] = {(hand == kLeft ? -0.2f : 0.2f) + wobble, -0.4f};
      s.valid[hand] = true;
      s.hand[hand][1] = 1.3f;
      if (s.turned && driverMirrors) {
        s.hand[hand][0] = centre[0] - offset[0];
        s.hand[hand][2] = centre[2] - offset[1];
      } else {
        const float* origin = s.turned ? centre : s.head;
        s.hand[hand][0] = origin[0] + offset[0];
        s.hand[hand][2] = origin[2] + offset[1];
      }
    }
    samples.push_back(s);
  }
  return samples;
}

TEST(TurnAnalysis, FindsThePhaseItsCentreAndTheMirroredHands) {
  const std::vector<TrackSample> samples = TurnRun(true);
  const TurnReport report = AnalyseTurns(samples);
  ASSERT_EQ(report.phases.size(), 1u);
  EXPECT_EQ(report.phases[0].first, 100u);
  EXPECT_EQ(report.phases[0].last, 199u);
  EXPECT_FLOAT_EQ(report.phases[0].centre[0], samples[100].head[0]);
  EXPECT_FLOAT_EQ(report.phases[0].centre[2], samples[100].head[2]);
  for (int hand = 0; hand < 2; ++hand) {
    const HandTurn& turn = report.hand[hand];
    EXPECT_EQ(turn.beforeCount, 200u);
    EXPECT_EQ(turn.turnedCount, 100u);
    EXPECT_NEAR(turn.before[0], hand == kLeft ? -0.2 : 0.2, 1e-5);
    EXPECT_NEAR(turn.before[1], -0.4, 1e-5);
    EXPECT_NEAR(turn.turned[0], hand == kLeft ? 0.2 : -0.2, 1e-5);
    EXPECT_NEAR(turn.turned[1], 0.4, 1e-5);
    EXPECT_TRUE(turn.mirrored) << HandName(hand);
  }
}

TEST(TurnAnalysis, HandsThatStayPutAreNotMirrored) {
  const TurnReport report = AnalyseTurns(TurnRun(false));
  ASSERT_EQ(report.phases.size(), 1u);
  EXPECT_FALSE(report.hand[kLeft].mirrored);
  EXPECT_FALSE(report.hand[kRight].mirrored);
}

TEST(TurnAnalysis, EachPhaseTakesItsOwnCentre) {
  std::vector<TrackSample> samples = TurnRun(true);
  // A second phase after a gap, the head elsewhere.
  for (int i = 0; i < 20; ++i) {
    TrackSample s = samples[150];
    s.head[0] = 3.0f;
    s.turned = i >= 5;
    samples.push_back(s);
  }
  const TurnReport report = AnalyseTurns(samples);
  ASSERT_EQ(report.phases.size(), 2u);
  EXPECT_EQ(report.phases[1].first, 305u);
  EXPECT_FLOAT_EQ(report.phases[1].centre[0], 3.0f);
}

// --------------------------------------------------------------------- plot

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Plot, DrawsEachHandForwardAndTurnedWithTheTurnMarked) {
  const std::vector<TrackSample> samples = TurnRun(true);
  const std::string svg = RenderSvg(samples, AnalyseTurns(samples), PlotText{"t", "s"});
  // Per hand: forward before the turn, turned, forward after it.
  EXPECT_EQ(Count(svg, "stroke-dasharray=\"6 4\" points="), 2u);
  EXPECT_EQ(Count(svg, "stroke-width=\"1.6\" points="), 4u);
  EXPECT_EQ(Count(svg, "half turn about the head"), 1u);
  EXPECT_NE(svg.find(">head<"), std::string::npos);
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

// Every coordinate lies inside the picture, and nothing unprintable (nan,
// inf) reaches the file when the driver hands over non-finite positions.
TEST(Plot, KeepsToThePictureAndLeavesOutNonFinitePositions) {
  std::vector<TrackSample> samples = TurnRun(true);
  samples[10].hand[kLeft][0] = std::numeric_limits<float>::quiet_NaN();
  samples[20].hand[kRight][2] = std::numeric_limits<float>::infinity();
  samples[30].head[0] = std::numeric_limits<float>::quiet_NaN();
  const std::string svg = RenderSvg(samples, AnalyseTurns(samples), PlotText{"a <b> & c", ""});
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_NE(svg.find("a &lt;b&gt; &amp; c"), std::string::npos);
  const size_t points = svg.find("points=\"", svg.find("stroke-width=\"1.6\" points="));
  ASSERT_NE(points, std::string::npos);
  const std::string list = svg.substr(points + 8, svg.find('"', points + 8) - points - 8);
  size_t at = 0;
  while (at < list.size()) {
    size_t used = 0;
    const double x = std::stod(list.substr(at), &used);
    at += used + 1;
    const double y = std::stod(list.substr(at), &used);
    at += used + 1;
    EXPECT_GE(x, 0.0);
    EXPECT_LE(x, 860.0);
    EXPECT_GE(y, 0.0);
    EXPECT_LE(y, 720.0);
  }
}

// The numbers of one attribute (x1=, y1=, ...) of the grid's lines, or of
// the points of every path, as they appear in the document.
std::vector<double> Attribute(const std::string& svg, const std::string& name) {
  std::vector<double> values;
  const std::string key = " " + name + "=\"";
  for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    values.push_back(std::stod(svg.substr(at + key.size())));
  }
  return values;
}

std::vector<std::string> GridLabels(const std::string& svg, const std::string& anchor) {
  std::vector<std::string> labels;
  const std::string key = "text-anchor=\"" + anchor + "\">";
  for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    const size_t from = at + key.size();
    labels.push_back(svg.substr(from, svg.find('<', from) - from));
  }
  return labels;
}

// Hands and head around (x, z), spread by `spread` metres, with non-finite
// samples among them that must be passed over.
std::vector<TrackSample> FarRun(float x, float z, float spread) {
  std::vector<TrackSample> samples;
  for (int i = 0; i < 60; ++i) {
    TrackSample s;
    s.seconds = i / 90.0;
    s.turned = i >= 20 && i < 40;
    const float step = spread * static_cast<float>(i % 10) / 10.0f;
    s.head[0] = x;
    s.head[2] = z;
    for (int hand = 0; hand < 2; ++hand) {
      s.valid[hand] = true;
      s.hand[hand][0] = hand == kLeft ? x - step : x + step;
      s.hand[hand][2] = z + step;
    }
    samples.push_back(s);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  samples[5].hand[kLeft][0] = nan;
  samples[6].hand[kRight][2] = -inf;
  samples[7].head[0] = inf;
  samples[20].head[2] = nan;  // the turn's first sample: its centre is not finite
  return samples;
}

// Coordinates of any finite size give a picture of bounded size in bounded
// time: a handful of grid lines each way, distinct labels in order, every
// point inside the picture, nothing non-finite written.
TEST(Plot, CopesWithCoordinatesOfAnySize) {
  const float most = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    float x, z, spread;
  };
  const Case cases[] = {
      {"far out, still", 1e17f, -1e17f, 0.0f},
      {"far out, moving a little", 1e17f, 2.5e16f, 0.5f},
      {"far out, moving far", 1e17f, 0.0f, 1e15f},
      {"at the largest float", most, most, 0.0f},
      {"at the lowest float", -most, -most, 0.0f},
      {"over the whole float range", -most, 0.0f, most},
      {"near the origin, tiny", 1e-30f, -1e-30f, 1e-35f},
      {"metres", 0.3f, -0.4f, 0.2f},
  };
  for (const Case& c : cases) {
    const std::vector<TrackSample> samples = FarRun(c.x, c.z, c.spread);
    const std::string svg = RenderSvg(samples, AnalyseTurns(samples), PlotText{"t", "s"});
    SCOPED_TRACE(c.name);
    EXPECT_LT(svg.size(), 64u * 1024);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
    // Vertical grid lines (x labels centred under them), horizontal ones
    // (labels to their left).
    for (const char* anchor : {"middle", "end"}) {
      const std::vector<std::string> labels = GridLabels(svg, anchor);
      EXPECT_GE(labels.size(), 2u) << anchor;
      EXPECT_LE(labels.size(), 13u) << anchor;
      for (size_t i = 1; i < labels.size(); ++i) {
        EXPECT_LT(std::stod(labels[i - 1]), std::stod(labels[i]))
            << labels[i - 1] << " " << labels[i];
      }
    }
    for (const char* name : {"x1", "y1", "x2", "y2", "cx", "cy"}) {
      for (double v : Attribute(svg, name)) {
        EXPECT_GE(v, 0.0) << name;
        EXPECT_LE(v, 860.0) << name;
      }
    }
    EXPECT_NE(svg.find(">head<"), std::string::npos);
  }
}

TEST(Plot, SaysSoWhenNoPoseArrived) {
  const std::string svg = RenderSvg({}, TurnReport(), PlotText{"t", "s"});
  EXPECT_NE(svg.find("no poses reached the host"), std::string::npos);
  EXPECT_EQ(svg.find("<polyline"), std::string::npos);
}

// ---------------------------------------------------------- driver discovery

TEST(DriverDiscovery, TakesTheFirstFolderThatHoldsTheLibrary) {
  const std::string layout = LibraryCandidates("F2")[0];
  const std::string beside = LibraryCandidates("F3")[1];
  // F6 holds the library in both places.
#if defined(_WIN32)
  const std::string bothLayout = "F6\\bin\\win64\\driver_qiro.dll",
                    bothBeside = "F6\\driver_qiro.dll";
#else
  const std::string bothLayout = "F6/bin/linux64/driver_qiro.so", bothBeside = "F6/driver_qiro.so";
#endif
  const std::set<std::string> files = {layout, beside, LibraryCandidates("F4")[0], bothLayout,
                                       bothBeside};
  const auto isFile = [&files](const std::string& path) { return files.count(path) != 0; };

  struct Case {
    std::vector<std::string> folders;
    std::string library;  // empty: an error
    size_t notes;
  };
  const Case cases[] = {
      {{"F2"}, layout, 0},
      {{"F3"}, beside, 0},
      {{"F6"}, bothLayout, 0},  // the driver folder layout wins
      {{"F1", "F2", "F4"}, layout, 2},
      {{"F1"}, "", 0},
      {{"F1", "F5"}, "", 0},
  };
  for (const Case& c : cases) {
    DriverChoice choice;
    std::string error;
    const bool found = ChooseDriver(c.folders, isFile, &choice, &error);
    EXPECT_EQ(found, !c.library.empty()) << c.folders.front();
    EXPECT_EQ(choice.libraryPath, c.library);
    EXPECT_EQ(choice.notes.size(), c.notes);
    EXPECT_EQ(error.empty(), found);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // The error names what was looked for.
  DriverChoice choice;
  std::string error;
  ChooseDriver({"F1"}, isFile, &choice, &error);
  EXPECT_NE(error.find(LibraryCandidates("F1")[0]), std::string::npos) << error;
  EXPECT_NE(error.find(LibraryCandidates("F1")[1]), std::string::npos) << error;
}

// On disk, through the check the simulator uses: only a file with content is
// the driver library; an empty file or a folder with its name is passed over
// for a good driver in a later registered folder.
TEST(DriverDiscovery, PassesOverAnEmptyFileOrAFolderNamedLikeTheLibrary) {
  waymark::TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string empty = temp.Path("empty"), named = temp.Path("folder"),
                    good = temp.Path("good");
  for (const std::string& folder : {empty, named, good}) {
    const std::string bin =
        waymark::NormalizeSeparators(os::FolderOf(LibraryCandidates(folder)[0]));
    ASSERT_TRUE(waymark::CreateDirectories(bin.c_str())) << bin;
  }
  ASSERT_TRUE(waymark::WriteTextFile(LibraryCandidates(empty)[0], ""));
  ASSERT_TRUE(waymark::MakeDirectory(LibraryCandidates(named)[0].c_str()));
  ASSERT_TRUE(waymark::MakeDirectory(LibraryCandidates(named)[1].c_str()));
  ASSERT_TRUE(waymark::WriteTextFile(LibraryCandidates(good)[0], "MZ"));

  DriverChoice choice;
  std::string error;
  ASSERT_TRUE(ChooseDriver({empty, named, good}, IsExistingFile, &choice, &error)) << error;
  EXPECT_EQ(choice.folder, good);
  EXPECT_EQ(choice.libraryPath, LibraryCandidates(good)[0]);
  EXPECT_FALSE(ChooseDriver({empty, named}, IsExistingFile, &choice, &error));
}

TEST(DriverDiscovery, LooksInTheDriverFolderLayoutThenTheFolderItself) {
  const std::vector<std::string> candidates = LibraryCandidates("D");
  ASSERT_EQ(candidates.size(), 2u);
#if defined(_WIN32)
  EXPECT_EQ(candidates[0], "D\\bin\\win64\\driver_qiro.dll");
  EXPECT_EQ(candidates[1], "D\\driver_qiro.dll");
  EXPECT_EQ(LibraryCandidates("C:\\D\\")[1], "C:\\D\\driver_qiro.dll");
#else
  EXPECT_EQ(candidates[0], "D/bin/linux64/driver_qiro.so");
  EXPECT_EQ(candidates[1], "D/driver_qiro.so");
#endif
}

// ------------------------------------------------------------ replay feeder

// Waits (for a count, not a time) until `done` holds.
template <typename Condition>
void WaitFor(Condition done) {
  while (!done()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Records with these times (microseconds) and empty frames.
std::vector<TraceRecord> RecordsAt(const std::vector<uint64_t>& times) {
  std::vector<TraceRecord> records;
  for (uint64_t time : times) {
    TraceRecord record;
    record.timeMicroseconds = time;
    records.push_back(record);
  }
  return records;
}

// A replay starts with its first record at once and ends when stopped,
// however far away its records' times lie; with records left it stops only
// when told, or when the link refuses a frame.
TEST(ReplayFeeder, StartsAtTheFirstRecordAndStopsWhateverTheGap) {
  const uint64_t kDays = 1000000ull * 86400 * 10;  // ten days in microseconds
  const uint64_t kLast = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<uint64_t> times;
    double speed;
    uint64_t accepted;  // pushes the link takes before refusing
    uint64_t pushed;    // frames pushed before the replay waits or ends
    bool endsByItself;
  };
  const Case cases[] = {
      {"a gap of days after the first frame", {0, kDays}, 1.0, 100, 1, false},
      {"the first record days in", {kDays, kDays, kDays + kDays}, 1.0, 100, 2, false},
      {"the largest time there is", {0, kLast}, 0.001, 100, 1, false},
      {"back to back", {0, kDays, kLast}, 0.0, 100, 3, true},
      {"the link refuses the second frame", {0, 1, 2}, 0.0, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TraceRecord> records = RecordsAt(c.times);
    std::atomic<uint64_t> offered{0};
    ReplayFeeder feeder;
    const uint64_t accepted = c.accepted;
    ASSERT_TRUE(feeder.Start(&records, c.speed, [&offered, accepted](const TrackingFrame&) {
      return offered.fetch_add(1) < accepted;
    }));
    const uint64_t expected = c.pushed;
    WaitFor([&feeder, expected] { return feeder.Pushed() >= expected; });
    if (c.endsByItself) {
      WaitFor([&feeder] { return feeder.Done(); });
    } else {
      EXPECT_FALSE(feeder.Done());
    }
    feeder.Stop();  // a replay still waiting for its next record ends here
    EXPECT_TRUE(feeder.Done());
    EXPECT_EQ(feeder.Pushed(), c.pushed);
  }
}

// The replay waits for each record until its time after the first divided by
// the speed: at 2, a record recorded 1 s after the first goes out at 0.5 s.
// The waits are asked of a seam, so the test counts them, not the clock.
TEST(ReplayFeeder, WaitsForEachRecordItsTimeDividedByTheSpeed) {
  struct Case {
    const char* name;
    std::vector<uint64_t> times;  // microseconds, as recorded
    double speed;
    std::vector<double> waits;  // seconds after the replay's start
  };
  const Case cases[] = {
      {"twice as fast", {0, 1000000, 3000000}, 2.0, {0.0, 0.5, 1.5}},
      {"half as fast", {0, 1000000, 3000000}, 0.5, {0.0, 2.0, 6.0}},
      {"at the recorded pace, first record 1 s in", {1000000, 1500000, 2000000}, 1.0,
       {0.0, 0.5, 1.0}},
      {"four times, a record behind its predecessor", {0, 400000, 400000, 800000}, 4.0,
       {0.0, 0.1, 0.1, 0.2}},
      {"back to back: no wait", {0, 1000000, 2000000}, 0.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TraceRecord> records = RecordsAt(c.times);
    std::vector<double> waits;  // written by the replay's thread until Done
    ReplayFeeder feeder;
    feeder.SetWaitForTests([&waits](double seconds) {
      waits.push_back(seconds);
      return true;
    });
    ASSERT_TRUE(feeder.Start(&records, c.speed, [](const TrackingFrame&) { return true; }));
    WaitFor([&feeder] { return feeder.Done(); });
    feeder.Stop();
    EXPECT_EQ(feeder.Pushed(), c.times.size());
    ASSERT_EQ(waits.size(), c.waits.size());
    for (size_t i = 0; i < waits.size(); ++i) {
      EXPECT_NEAR(waits[i], c.waits[i], 1e-9) << "record " << i;
    }
  }
}

bool RefuseThread() { return false; }

// Each of qiro_sim's own threads says when the system refuses it, so that the
// run ends with a message instead of going on without it; a later start,
// once the system gives threads again, runs.
TEST(OwnThreads, EachLoopSaysWhenTheSystemRefusesItsThread) {
  std::vector<TraceRecord> records(3);
  std::atomic<uint64_t> offered{0};
  const auto push = [&offered](const TrackingFrame&) {
    offered.fetch_add(1);
    return true;
  };
  HandLoop hand(nullptr, nullptr);  // never read: its thread does not start
  RuntimeFrameLoop frames;
  ReplayFeeder feeder;
  KitCallWatchdog watchdog;
  os::SetThreadGate(&RefuseThread);
  EXPECT_FALSE(hand.Start(90.0));
  EXPECT_FALSE(frames.Start(nullptr, 90.0));
  EXPECT_FALSE(feeder.Start(&records, 0.0, push));
  EXPECT_FALSE(watchdog.Start([](KitFunction) {}));
  os::SetThreadGate(nullptr);
  EXPECT_TRUE(feeder.Done()) << "a replay that never started would be waited for";
  EXPECT_EQ(feeder.Pushed(), 0u);
  hand.Stop();  // harmless after a refusal
  frames.Stop();
  watchdog.Stop();

  ASSERT_TRUE(feeder.Start(&records, 0.0, push));
  WaitFor([&feeder] { return feeder.Done(); });
  feeder.Stop();
  EXPECT_EQ(offered.load(), 3u);
}

// ------------------------------------------------------------- command line

// --duration and --speed take their documented ranges, ends included, and
// refuse what lies just outside.
TEST(Options, DurationAndSpeedRanges) {
  struct Case {
    const char* option;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"--duration", "0.01", true},    {"--duration", "604800", true},
      {"--duration", "0.0099", false}, {"--duration", "604800.01", false},
      {"--duration", "1e30", false},   {"--duration", "1e-300", false},
      {"--speed", "0.01", true},       {"--speed", "1000", true},
      {"--speed", "0.0099", false},    {"--speed", "1000.01", false},
      {"--speed", "1e-300", false},    {"--speed", "max", true},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_EQ(ParseOptions({c.option, c.value}, &options, &error), c.accepted)
        << c.option << " " << c.value << ": " << error;
    if (!c.accepted) {
      EXPECT_NE(error.find(c.option), std::string::npos) << error;
      EXPECT_NE(error.find(c.value), std::string::npos) << error;
    }
  }
}

TEST(Options, RejectsWhatItCannotUse) {
  const std::vector<std::vector<std::string>> bad = {
      {"--duration"},       {"--duration", "0"},   {"--duration", "-1"},
      {"--duration", "5s"}, {"--duration", "nan"}, {"--speed", "0"},
      {"--speed", "fast"},  {"--speed", "1e9"},    {"--plot"},
      {"--trace", ""},      {"--frobnicate"},      {"extra"},
      {"--frames", "0"},    {"--frames", "-5"},    {"--frames", "12x"},
      {"--frames", "+3"},
  };
  for (const std::vector<std::string>& arguments : bad) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions(arguments, &options, &error)) << arguments[0];
    EXPECT_FALSE(error.empty());
  }
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--duration", "2.5", "--speed", "max", "--withhold", "A", "--withhold",
                            "B", "--lines", "--frames", "900"},
                           &options, &error))
      << error;
  EXPECT_EQ(options.durationSeconds, 2.5);
  EXPECT_EQ(options.frames, 900u);
  EXPECT_EQ(options.speed, 0.0);
  EXPECT_EQ(options.withheld, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(options.live, LiveMode::kLines);
}

// The default run's length as the usage text says it: one whole cycle of the
// stand-in's motion, 20 s at 90 frames a second.
TEST(Options, UsageNamesTheDefaultRunInFrames) {
  EXPECT_EQ(DefaultSyntheticFrames(), 1800u);
  EXPECT_NE(UsageText().find("one whole motion cycle,\n                      1800 frames, "
                             "however long they take"),
            std::string::npos)
      << UsageText();
}

// Options that cannot go together are refused, whatever their order; the
// trace and the recording are compared as files, so the trace written
// another way (another letter case and separators on Windows, a hard link,
// a detour through its folder) counts as the same file.
TEST(Options, RefusesOptionsThatConflict) {
  waymark::TempFolder temp;
  ASSERT_TRUE(temp.ok());
  // Paths as a user gives them to the program, in the system's own form.
  const auto path = [&temp](const std::string& name) { return temp.Native(name).u8string(); };
  temp.PutBytes("run.trace", "QIROTRCE");
  temp.PutBytes("other.trace", "QIROTRCE");
  ASSERT_TRUE(std::filesystem::create_directory(temp.Native("sub")));
  const std::string trace = path("run.trace");
  std::error_code linked;
  std::filesystem::create_hard_link(temp.Native("run.trace"), temp.Native("link.trace"), linked);
  ASSERT_FALSE(linked) << linked.message() << " " << trace;
  std::string upper = trace;
  for (char& c : upper) {
    c = static_cast<char>(c == '\\' ? '/' : std::toupper(static_cast<unsigned char>(c)));
  }
  struct Case {
    std::vector<std::string> arguments;
    const char* error;  // empty: accepted
  };
  const char* const kChecks = "--check and --check-runtime check different things";
  const char* const kOverwrite = "--record names the trace that --trace replays";
  // Else one of them would be left out without a word, and the exit
  // status would speak for the other alone.
  const char* const kReport = "--report runs a check of its own";
  const Case cases[] = {
    {{"--report", "r.zip", "--check"}, kReport},
    {{"--check-runtime", "k.dll", "--report", "r.zip"}, kReport},
    {{"--report", "r.zip", "--settings"}, kReport},
    {{"--report", "r.zip", "--duration", "60", "--calls", "c.txt"}, ""},
    {{"--check", "--check-runtime", "k.dll"}, kChecks},
    {{"--check-runtime", "k.dll", "--check"}, kChecks},
    {{"--trace", trace, "--record", trace}, kOverwrite},
    {{"--record", trace, "--trace", trace}, kOverwrite},
    {{"--trace", trace, "--record", path("link.trace")}, kOverwrite},
    {{"--trace", trace, "--record", path("sub") + "/../run.trace"}, kOverwrite},
#if defined(_WIN32)
    {{"--trace", trace, "--record", upper}, kOverwrite},
#endif
    // The same name of a trace not there yet: nothing to compare but the text.
    {{"--trace", path("absent.trace"), "--record", path("absent.trace")}, kOverwrite},
    {{"--trace", trace, "--record", path("other.trace")}, ""},
    {{"--trace", trace, "--record", path("new.trace")}, ""},
    {{"--check", "--registry", trace}, ""},
    // Each file the run writes is its own and none it reads, compared as
    // files too (a file not there yet: its folder and name).
    {{"--record", path("x.out"), "--calls", path("x.out")}, "--record and --calls name one file"},
    {{"--calls", path("a.txt"), "--plot", path("sub") + "/../a.txt"},
     "--calls and --plot name one file"},
    {{"--plot", path("link.trace"), "--record", trace}, "--record and --plot name one file"},
    {{"--trace", trace, "--calls", path("link.trace")}, "--calls names the file that --trace reads"},
    {{"--plot", path("reg.vrpath"), "--registry", path("reg.vrpath")},
     "--plot names the file that --registry reads"},
    {{"--trace", trace, "--record", path("r.trace"), "--calls", path("c.txt"), "--plot",
      path("sub") + "/p.svg", "--registry", path("other.trace")},
     ""},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    const bool accepted = ParseOptions(c.arguments, &options, &error);
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += argument + " ";
    }
    EXPECT_EQ(accepted, std::string(c.error).empty()) << line;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// ------------------------------------------------------------ call counting

vr_host::HostCall Call(const std::string& kind, uint32_t objectId) {
  vr_host::HostCall call;
  call.kind = kind;
  call.objectId = objectId;
  call.line = kind;
  return call;
}

TEST(CallStats, CountsPerHandByObjectIdAndKind) {
  CallStats stats;
  stats.SetObjectIds(7, 9);
  stats.Count({Call("PoseChanged", 7), Call("PoseChanged", 9), Call("PoseChanged", 9),
               Call("ButtonPressed", 9), Call("ButtonTouched", 7), Call("AxisChanged", 7),
               Call("AxisChanged", 3), Call("WakeUp", 0), Call("Log", 0)});
  EXPECT_EQ(stats.Hand(kLeft).poses, 1u);
  EXPECT_EQ(stats.Hand(kRight).poses, 2u);
  EXPECT_EQ(stats.Hand(kRight).events[kPressed], 1u);
  EXPECT_EQ(stats.Hand(kLeft).events[kTouched], 1u);
  EXPECT_EQ(stats.Hand(kLeft).events[kAxis], 1u);
  EXPECT_EQ(stats.Hand(kLeft).Events(), 2u);
  EXPECT_EQ(stats.WakeUps(), 1u);
  EXPECT_EQ(stats.Strays(), 1u);  // the axis event for object 3
}

}  // namespace
}  // namespace sim
