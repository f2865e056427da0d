// Arbitrary settings-file text into the driver's reading: never a crash or
// an abnormal end; every setting in force is its default or a value within
// its range (taken from the file only when the file set it); a file that is
// not a JSON object gives every default and one problem; each problem is one
// log line; and the settings in force, written back as a file, read again
// without a problem to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings_entry.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "settings reading broken: %s\n", what);
    std::abort();
  }
}

// Within the row's range: each number of a triple, a whole number of
// milliseconds (or 0), one number; a switch has none.
bool WithinRange(qiro::Settings& settings, const qiro::SettingRow& row) {
  const qiro::SettingPlace place = row.place(settings);
  switch (row.type) {
    case qiro::SettingType::kTriple:
      for (int i = 0; i < 3; ++i) {
        if (!(place.triple[i] >= row.lowest && place.triple[i] <= row.highest)) {
          return false;
        }
      }
      return true;
    case qiro::SettingType::kMilliseconds:
      return *place.number == 0 || (*place.number >= row.lowest && *place.number <= row.highest);
    case qiro::SettingType::kNumber: return *place.real >= row.lowest && *place.real <= row.highest;
    case qiro::SettingType::kSwitch: return true;
  }
  return false;
}

// The settings in force as a file: "left.position_offset" is the member
// position_offset of the object "left".
std::string AsFile(const qiro::Settings& s) {
  std::string top;
  std::string hands[2];
  const char* const handNames[2] = {"left", "right"};
  for (const qiro::SettingRow& row : qiro::kSettingRows) {
    const std::string name = row.name;
    const std::string value = qiro::SettingValueText(s, row);
    bool inHand = false;
    for (int h = 0; h < 2; ++h) {
      const std::string prefix = std::string(handNames[h]) + ".";
      if (name.rfind(prefix, 0) == 0) {
        hands[h] +=
            (hands[h].empty() ? "" : ", ") + ("\"" + name.substr(prefix.size()) + "\": ") + value;
        inHand = true;
      }
    }
    if (!inHand) {
      top += ", \"" + name + "\": " + value;
    }
  }
  return "{\"left\": {" + hands[0] + "}, \"right\": {" + hands[1] + "}" + top + "}";
}

bool FromFile(const qiro::SettingsReading& reading, int row) {
  return reading.sources[row] == qiro::SettingSource::kFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qiro::SettingsReading reading = ReadSettingsText(text);
  qiro::Settings s = reading.settings;
  const qiro::Settings defaults;

  Check(reading.state == qiro::SettingsFileState::kRead ||
            reading.state == qiro::SettingsFileState::kUnparsable,
        "text read as a missing or unreadable file");
  if (reading.state != qiro::SettingsFileState::kRead) {
    Check(reading.problems.size() == 1 && reading.problems[0].member.empty(),
          "a file not read has other than one problem about the whole file");
    Check(AsFile(s) == AsFile(defaults), "a file not read changed a setting");
  }
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    const qiro::SettingRow& row = qiro::kSettingRows[i];
    if (!FromFile(reading, i)) {
      Check(qiro::SameSetting(s, defaults, row), "a default setting is not the default");
    }
    Check(WithinRange(s, row), "a setting out of its range");
  }
  for (const qiro::SettingsProblem& problem : reading.problems) {
    const std::string line = qiro::ProblemLine(reading.path, problem);
    Check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
          "a problem's log line breaks in two");
  }

  // What is in force, written as a file, reads back as it is (numbers are
  // written with six significant digits: compared as the file writes them).
  const qiro::SettingsReading again = ReadSettingsText(AsFile(s));
  Check(again.state == qiro::SettingsFileState::kRead && again.problems.empty(),
        "the settings in force do not read back without a problem");
  for (const qiro::SettingRow& row : qiro::kSettingRows) {
    Check(qiro::SettingValueText(s, row) == qiro::SettingValueText(again.settings, row),
          "a setting changed on reading back");
  }
  return 0;
}
