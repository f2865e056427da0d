// The settings' table against what is done with it: every row is read,
// range-checked, reported and written into the example; the ends of each
// range; and what a user is told about a file that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings.h"
#include "temp_folder.h"

namespace {

using qiro::kSettingRows;
using qiro::SettingRow;
using qiro::SettingType;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A file that sets one member: {"left": {"position_offset": V}} for
// "left.position_offset", {"haptics": V} for "haptics".
std::string FileWith(const std::string& member, const std::string& value) {
  const size_t dot = member.find('.');
  if (dot == std::string::npos) {
    return "{\"" + member + "\": " + value + "}";
  }
  return "{\"" + member.substr(0, dot) + "\": {\"" + member.substr(dot + 1) + "\": " + value + "}}";
}

// A value in the row's range other than its default, and one out of it.
struct RowValues {
  std::string inside;
  std::string outside;  // "" where the type has no range (a switch)
};

RowValues ValuesFor(const SettingRow& row) {
  switch (row.type) {
    case SettingType::kTriple:
      return {
          "[" + Number(row.lowest) + ", " + Number(row.highest) + ", " + Number(row.lowest) + "]",
          "[0, " + Number(row.highest + 1) + ", 0]"};
    case SettingType::kSwitch: return {row.fallback != 0 ? "false" : "true", ""};
    case SettingType::kMilliseconds: return {Number(row.highest), Number(row.highest + 1)};
    case SettingType::kNumber: return {Number(row.highest), Number(row.highest + 1)};
  }
  return {};
}

// Every row: found by its name, its place of its type, read from a file
// (from the file, no problem, the value in force), refused out of range
// (one problem naming it, the default kept), named in the in-force line
// and written into the example.
TEST(SettingsTableWalk, EveryMemberIsReadCheckedReportedAndExampled) {
  const std::string example = qiro::SettingsExampleText();
  const qiro::SettingsReading exampleRead = qiro::ParseSettingsText(example);
  EXPECT_TRUE(exampleRead.problems.empty());
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(qiro::SettingIndex(row.name), i);
    qiro::Settings settings;
    const qiro::SettingPlace place = row.place(settings);
    EXPECT_EQ(place.triple != nullptr, row.type == SettingType::kTriple);
    EXPECT_EQ(place.flag != nullptr, row.type == SettingType::kSwitch);
    EXPECT_EQ(place.number != nullptr, row.type == SettingType::kMilliseconds);
    EXPECT_EQ(place.real != nullptr, row.type == SettingType::kNumber);

    const RowValues values = ValuesFor(row);
    const qiro::SettingsReading read = qiro::ParseSettingsText(FileWith(row.name, values.inside));
    EXPECT_EQ(read.state, qiro::SettingsFileState::kRead);
    EXPECT_TRUE(read.problems.empty()) << read.problems.front().reason;
    for (int j = 0; j < qiro::kSettingMemberCount; ++j) {
      EXPECT_EQ(read.sources[j],
                j == i ? qiro::SettingSource::kFile : qiro::SettingSource::kDefault)
          << kSettingRows[j].name;
    }
    EXPECT_EQ(qiro::SettingValueText(read.settings, row), values.inside);
    const std::string inForce = qiro::SettingsInForceLine(read.settings);
    EXPECT_NE(inForce.find(std::string(row.name) + " " + values.inside), std::string::npos)
        << inForce;

    if (!values.outside.empty()) {
      const qiro::SettingsReading refused =
          qiro::ParseSettingsText(FileWith(row.name, values.outside));
      ASSERT_EQ(refused.problems.size(), 1u);
      EXPECT_EQ(refused.problems[0].member, row.name);
      EXPECT_NE(refused.problems[0].reason.find("is out of range"), std::string::npos);
      EXPECT_EQ(refused.sources[i], qiro::SettingSource::kDefault);
      EXPECT_EQ(qiro::SettingValueText(refused.settings, row),
                qiro::SettingValueText(qiro::Settings(), row));
    }

    const std::string name = row.name;
    const std::string inner = name.substr(name.find('.') + 1);
    EXPECT_NE(example.find("\"" + inner + "\": "), std::string::npos) << example;
    EXPECT_EQ(exampleRead.sources[i], qiro::SettingSource::kFile);
  }
}

// The defaults a new Settings holds, as the README's table gives them.
TEST(SettingsTable, DefaultsAreTheDocumentedOnes) {
  EXPECT_EQ(qiro::SettingsInForceLine(qiro::Settings()),
            "left.position_offset [0, 0, 0], left.rotation_offset [0, 0, 0], "
            "right.position_offset [0, 0, 0], right.rotation_offset [0, 0, 0], swap_hands false, "
            "tracking_loss_ms 500, haptics true, left.enabled true, right.enabled true, "
            "left.smoothing false, right.smoothing false, smoothing_min_cutoff 2, "
            "smoothing_beta 30, smoothing_derivative_cutoff 1");
}

// Each range's ends, both kept, and just outside them (by a fraction that a
// double holds exactly, as messages show the number the library read),
// refused with the range in the message.
struct EndCase {
  const char* member;
  const char* value;
  const char* inForce;  // the member's value in force when kept
  const char* reason;   // the problem's reason when refused, else null
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.member << " " << c.value; }

const EndCase kEndCases[] = {
    {"left.position_offset", "[-1, 1, -1]", "[-1, 1, -1]", nullptr},
    {"right.position_offset", "[1, -1, 0]", "[1, -1, 0]", nullptr},
    {"left.position_offset", "[-1.0625, 0, 0]", nullptr, "-1.0625 is out of range (-1 to 1)"},
    {"right.position_offset", "[0, 0, 1.0625]", nullptr, "1.0625 is out of range (-1 to 1)"},
    {"left.rotation_offset", "[-180, 180, 0]", "[-180, 180, 0]", nullptr},
    {"right.rotation_offset", "[180, 0, -180]", "[180, 0, -180]", nullptr},
    {"left.rotation_offset", "[0, -180.5, 0]", nullptr, "-180.5 is out of range (-180 to 180)"},
    {"right.rotation_offset", "[180.5, 0, 0]", nullptr, "180.5 is out of range (-180 to 180)"},
    {"tracking_loss_ms", "0", "0", nullptr},
    {"tracking_loss_ms", "50", "50", nullptr},
    {"tracking_loss_ms", "10000", "10000", nullptr},
    {"tracking_loss_ms", "49", nullptr, "49 is out of range (0, or 50 to 10000)"},
    {"tracking_loss_ms", "10001", nullptr, "10001 is out of range (0, or 50 to 10000)"},
    {"tracking_loss_ms", "-1", nullptr, "-1 is out of range (0, or 50 to 10000)"},
};

class SettingsRangeEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(SettingsRangeEnds, KeptInsideRefusedOutside) {
  const EndCase& c = GetParam();
  const int index = qiro::SettingIndex(c.member);
  ASSERT_GE(index, 0);
  const qiro::SettingsReading read = qiro::ParseSettingsText(FileWith(c.member, c.value));
  if (c.reason == nullptr) {
    EXPECT_TRUE(read.problems.empty()) << read.problems.front().reason;
    EXPECT_EQ(read.sources[index], qiro::SettingSource::kFile);
    EXPECT_EQ(qiro::SettingValueText(read.settings, kSettingRows[index]), c.inForce);
  } else {
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].member, c.member);
    EXPECT_EQ(read.problems[0].reason, c.reason);
    EXPECT_EQ(read.sources[index], qiro::SettingSource::kDefault);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, SettingsRangeEnds, ::testing::ValuesIn(kEndCases));

// The advice of each type, as the README's --check example and a user read it.
TEST(SettingsTable, AdviceNamesTheRangeAndAnExample) {
  const qiro::SettingsReading read = qiro::ParseSettingsText(
      R"({"left": {"position_offset": 1, "rotation_offset": [0, 0, 200]}, "right": 3,
          "swap_hands": 1, "tracking_loss_ms": 20, "colour": 1, "smoothing_beta": -1})");
  std::vector<std::string> lines;
  for (const qiro::SettingsProblem& problem : read.problems) {
    lines.push_back(problem.member + ": " + problem.advice);
  }
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "colour: remove it or correct its name (the members here: left, right, swap_hands, "
          "tracking_loss_ms, haptics, smoothing_min_cutoff, smoothing_beta, "
          "smoothing_derivative_cutoff)",
          "left.position_offset: write three numbers from -1 to 1 (metres along x, y, z), e.g. "
          "[0, 0, 0.1]",
          "left.rotation_offset: write three numbers from -180 to 180 (degrees about x, y, z), "
          "e.g. [30, 0, 0]",
          "right: write an object with position_offset, rotation_offset, enabled and smoothing, "
          "e.g. {\"position_offset\": [0, 0, 0.1]}",
          "smoothing_beta: write a number from 0 to 1000 (per m/s), e.g. 50",
          "swap_hands: write true or false",
          "tracking_loss_ms: write 0 (no tracking-loss stages) or a whole number of milliseconds "
          "from 50 to 10000"}));
}

// A file's negative zeros ("-0.00", a user's edit of -0.02) are the offset
// zero and written as it: "-0" read back is no negative number to JSON, so
// the settings in force would not read back as they were written.
TEST(SettingsTable, NegativeZeroIsWrittenAsZero) {
  const qiro::SettingsReading reading = qiro::ParseSettingsText(
      "{\"right\": {\"position_offset\": [0, -0.00, 0.1], \"rotation_offset\": [-0, 0, -20]}}");
  ASSERT_TRUE(reading.problems.empty());
  EXPECT_EQ(qiro::SettingValueText(reading.settings,
                                   kSettingRows[qiro::SettingIndex("right.position_offset")]),
            "[0, 0, 0.1]");
  EXPECT_EQ(qiro::SettingValueText(reading.settings,
                                   kSettingRows[qiro::SettingIndex("right.rotation_offset")]),
            "[0, 0, -20]");
}

// The complete example, as the README and sim_settings_test give it.
TEST(SettingsTable, ExampleIsTheCompleteFile) {
  EXPECT_EQ(qiro::SettingsExampleText(),
            "{\n"
            "  \"left\": {\n"
            "    \"position_offset\": [0, 0, 0],\n"
            "    \"rotation_offset\": [0, 0, 0],\n"
            "    \"enabled\": true,\n"
            "    \"smoothing\": false\n"
            "  },\n"
            "  \"right\": {\n"
            "    \"position_offset\": [0, 0, 0],\n"
            "    \"rotation_offset\": [0, 0, 0],\n"
            "    \"enabled\": true,\n"
            "    \"smoothing\": false\n"
            "  },\n"
            "  \"swap_hands\": false,\n"
            "  \"tracking_loss_ms\": 500,\n"
            "  \"haptics\": true,\n"
            "  \"smoothing_min_cutoff\": 2,\n"
            "  \"smoothing_beta\": 30,\n"
            "  \"smoothing_derivative_cutoff\": 1\n"
            "}\n");
}

// What a user is told about a file the driver cannot use, from the reason
// the system gave: each case makes the state in a test folder.
struct FileCase {
  const char* name;
  // Makes the state at `file` in `folder`; false when this system cannot.
  bool (*make)(const waymark::TempFolder& folder, const std::filesystem::path& file);
  qiro::SettingsFileState state;
  const char* reason;  // the one problem's reason; null: no problem
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

bool Put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

bool Link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

// "{}" in UTF-16, either byte order, with or without its byte-order mark.
const std::string kUtf16LeBody("{\0}\0", 4);
const std::string kUtf16BeBody("\0{\0}", 4);

const FileCase kFileCases[] = {
    {"NoFile", [](const waymark::TempFolder&, const std::filesystem::path&) { return true; },
     qiro::SettingsFileState::kMissing, nullptr},
    {"Utf8",
     [](const waymark::TempFolder&, const std::filesystem::path& f) { return Put(f, "{}"); },
     qiro::SettingsFileState::kRead, nullptr},
    {"Utf8WithMark",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return Put(f, "\xEF\xBB\xBF{}");
     },
     qiro::SettingsFileState::kRead, nullptr},
    {"Utf16LeWithMark",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return Put(f, "\xFF\xFE" + kUtf16LeBody);
     },
     qiro::SettingsFileState::kUnparsable, "is saved as UTF-16"},
    {"Utf16LeWithoutMark",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return Put(f, kUtf16LeBody);
     },
     qiro::SettingsFileState::kUnparsable, "is saved as UTF-16"},
    {"Utf16BeWithMark",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return Put(f, "\xFE\xFF" + kUtf16BeBody);
     },
     qiro::SettingsFileState::kUnparsable, "is saved as UTF-16"},
    {"Utf16BeWithoutMark",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return Put(f, kUtf16BeBody);
     },
     qiro::SettingsFileState::kUnparsable, "is saved as UTF-16"},
    {"Folder",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return std::filesystem::create_directories(f / "inside");
     },
     qiro::SettingsFileState::kUnreadable, "is a folder, not a file"},
    {"LinkToNothing",
     [](const waymark::TempFolder& folder, const std::filesystem::path& f) {
       return Link(folder.Native("gone.json"), f);
     },
     qiro::SettingsFileState::kUnreadable, "is a link to a file that does not exist"},
    {"LinkLoop",
     [](const waymark::TempFolder& folder, const std::filesystem::path& f) {
       return Link(folder.Native("other.json"), f) && Link(f, folder.Native("other.json"));
     },
     qiro::SettingsFileState::kUnreadable, "is a link that leads back to itself (a loop of links)"},
    {"LinkToAFile",
     [](const waymark::TempFolder& folder, const std::filesystem::path& f) {
       return Put(folder.Native("real.json"), "{}") && Link(folder.Native("real.json"), f);
     },
     qiro::SettingsFileState::kRead, nullptr},
    {"LargerThanOneMiB",
     [](const waymark::TempFolder&, const std::filesystem::path& f) {
       return Put(f, "{" + std::string(1024 * 1024, ' ') + "}");
     },
     qiro::SettingsFileState::kUnreadable, "is larger than 1 MiB: not a settings file"},
};

class SettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileTest, ReasonFromTheSystem) {
  const FileCase& c = GetParam();
  waymark::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::filesystem::path file = folder.Native("settings.json");
  if (!c.make(folder, file)) {
    GTEST_SKIP() << "this system cannot make the state (links need a right on Windows)";
  }
  const qiro::SettingsReading reading = qiro::ReadSettingsFile(file.u8string());
  EXPECT_EQ(reading.state, c.state);
  if (c.reason == nullptr) {
    EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().reason;
  } else {
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_EQ(reading.problems[0].member, "");
    EXPECT_EQ(reading.problems[0].reason, c.reason);
    EXPECT_EQ(reading.problems[0].effect, "every setting has its default");
  }
  EXPECT_EQ(qiro::SettingsInForceLine(reading.settings),
            qiro::SettingsInForceLine(qiro::Settings()));
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           return std::string(info.param.name);
                         });

// What a UTF-16 file's user is told to do.
TEST(SettingsFile, Utf16AdviceSaysSaveAsUtf8) {
  waymark::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(Put(folder.Native("settings.json"), "\xFF\xFE" + kUtf16LeBody));
  const qiro::SettingsReading reading =
      qiro::ReadSettingsFile(folder.Native("settings.json").u8string());
  ASSERT_EQ(reading.problems.size(), 1u);
  EXPECT_EQ(reading.problems[0].advice,
            "save it as UTF-8 (in Notepad: File, Save As, Encoding UTF-8), or delete the file");
}

}  // namespace
