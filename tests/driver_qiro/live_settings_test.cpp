// When the settings watch reads the file (stamps fed by hand, one per poll,
// for each way editors save), and how a save read while running merges
// with the settings in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_settings.h"

namespace {

using qiro::platform::FileStamp;

const FileStamp kMissing{};
const FileStamp kOld{true, 120, 1000};
const FileStamp kEmpty{true, 0, 2000};      // truncated, not yet written
const FileStamp kHalf{true, 60, 2500};      // written in part
const FileStamp kNew{true, 140, 3000};
const FileStamp kNewer{true, 150, 4000};

struct WatchCase {
  const char* name;
  FileStamp applied;              // as the file was last read
  std::vector<FileStamp> polls;   // what each poll sees
  std::vector<bool> reads;        // whether that poll reads the file
};

void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }

const WatchCase kWatchCases[] = {
    {"Unchanged", kOld, {kOld, kOld, kOld}, {false, false, false}},
    // A temporary file renamed over it: one step, read at the next poll.
    {"RenamedOver", kOld, {kNew, kNew, kNew}, {false, true, false}},
    // Truncated, then written over two polls: read once whole.
    {"TruncatedThenWritten", kOld, {kEmpty, kHalf, kNew, kNew}, {false, false, false, true}},
    // Deleted and created again across a poll: the missing file is never read.
    {"DeletedAndCreated", kOld, {kMissing, kNew, kNew}, {false, false, true}},
    {"Deleted", kOld, {kMissing, kMissing}, {false, true}},
    {"Appears", kMissing, {kNew, kNew}, {false, true}},
    // Put back as it was before it was read: nothing to read.
    {"Undone", kOld, {kNew, kOld, kOld}, {false, false, false}},
    {"SavedTwiceInARow", kOld, {kNew, kNew, kNewer, kNewer}, {false, true, false, true}},
};

class SettingsWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(SettingsWatchTest, ReadsOnceTheFileStandsStill) {
  const WatchCase& c = GetParam();
  qiro::SettingsWatch watch(c.applied);
  std::vector<bool> reads;
  for (const FileStamp& stamp : c.polls) {
    const bool read = watch.Poll(stamp);
    if (read) {
      watch.Read(stamp);
    }
    reads.push_back(read);
  }
  EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Saves, SettingsWatchTest, ::testing::ValuesIn(kWatchCases),
                         [](const ::testing::TestParamInfo<WatchCase>& info) {
                           return std::string(info.param.name);
                         });

// A save that landed while the file was read is read again at its turn.
TEST(SettingsWatch, SaveDuringTheReadIsReadAgain) {
  qiro::SettingsWatch watch(kOld);
  EXPECT_FALSE(watch.Poll(kNew));
  EXPECT_TRUE(watch.Poll(kNew));
  watch.Read(kNew);  // meanwhile kNewer was written
  EXPECT_FALSE(watch.Poll(kNewer));
  EXPECT_TRUE(watch.Poll(kNewer));
}

std::vector<std::string> Names(const std::vector<int>& rows) {
  std::vector<std::string> names;
  for (int row : rows) {
    names.push_back(qiro::kSettingRows[row].name);
  }
  return names;
}

// A save's text as the driver reads it from the file "f".
qiro::SettingsReading Parse(const char* text) {
  qiro::SettingsReading reading = qiro::ParseSettingsText(text);
  reading.path = "f";
  return reading;
}

// In force: swap_hands true, left offset z 0.1, right hand off.
qiro::Settings InForce() {
  qiro::Settings settings;
  settings.swapHands = true;
  settings.left.position[2] = 0.1f;
  settings.right.enabled = false;
  return settings;
}

TEST(MergeLiveReading, BrokenMembersKeepTheValueInForce) {
  const qiro::LiveReading live = qiro::MergeLiveReading(
      InForce(), Parse(R"({"swap_hands": "yes", "left": {"position_offset": [0, 0, 0.2]},
                          "right": {"enabled": false}, "smoothing_beta": -1})"));
  EXPECT_TRUE(live.settings.swapHands);
  EXPECT_EQ(live.settings.left.position[2], 0.2f);
  EXPECT_FALSE(live.settings.right.enabled);
  EXPECT_EQ(live.settings.smoothing.beta, 30.0f);
  EXPECT_EQ(Names(live.changed), std::vector<std::string>{"left.position_offset"});
  EXPECT_EQ(live.problems,
            (std::vector<std::string>{
                "f: smoothing_beta: -1 is out of range (0 to 1000); the value in force is kept",
                "f: swap_hands: is the text \"yes\", not true or false; the value in force is kept"}));
}

// A hand that is not an object keeps all of that hand; the other applies.
TEST(MergeLiveReading, BrokenHandKeepsTheWholeHand) {
  const qiro::LiveReading live =
      qiro::MergeLiveReading(InForce(), Parse(R"({"left": 1, "swap_hands": true})"));
  EXPECT_EQ(live.settings.left.position[2], 0.1f);
  EXPECT_TRUE(live.settings.right.enabled);
  EXPECT_EQ(Names(live.changed), std::vector<std::string>{"right.enabled"});
}

// Cut short, empty or unreadable: nothing changes.
TEST(MergeLiveReading, UnusableFileChangesNothing) {
  for (const char* text : {R"({"swap_hands": false,)", "", "   "}) {
    const qiro::LiveReading live = qiro::MergeLiveReading(InForce(), Parse(text));
    EXPECT_TRUE(live.changed.empty()) << text;
    EXPECT_TRUE(live.settings.swapHands) << text;
    ASSERT_EQ(live.problems.size(), 1u) << text;
    EXPECT_NE(live.problems[0].find("; every setting keeps the value in force"), std::string::npos)
        << live.problems[0];
  }
}

// Deleted: every member back to its default.
TEST(MergeLiveReading, DeletedFileGivesEveryDefault) {
  const qiro::LiveReading live = qiro::MergeLiveReading(InForce(), qiro::ReadSettingsFile(""));
  EXPECT_EQ(Names(live.changed),
            (std::vector<std::string>{"left.position_offset", "swap_hands", "right.enabled"}));
  EXPECT_TRUE(live.problems.empty());
  EXPECT_FALSE(live.settings.swapHands);
}

}  // namespace
