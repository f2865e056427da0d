/*
 * Turns a settings reading into qiro_sim's words for it: the --check lines, the --settings table
 * and the one-line summary. It also collects what the driver logged about its settings. The caller
 * feeds TakeDriverSettingsLine one log line at a time, then DriverSettingsSummary and
 * LossLimitInForce read the result. Both of those pull values out of the logged in-force text by
 * searching for member names, so they rely on that text listing members in the order of
 * qiro::kSettingRows. RunSettingsPrint and RunSettingsExample write to standard output, flush it
 * and return 0.
 */
#include "check/settings_report.h"

#include <algorithm>
#include <cstdio>

#include "console_output.h"
#include "settings_location.h"
#include "tracking_loss.h"

namespace sim {
namespace {

using qiro::SettingsFileState;

constexpr const char* kExampleHint =
    "qiro_sim --settings-example prints a complete file to start from";

// "no settings file at <path>" or, without a folder for it, why not.
std::string NoFile(const qiro::SettingsReading& reading) {
  // An empty path means no folder was found for the file, not that the file is missing from a
  // known folder.
  if (reading.path.empty()) {
    return "no settings file: this system has no local application-data folder";
  }
  return "no settings file at " + reading.path;
}

}  // namespace

// For an unreadable or unparsable file no opening note is added, so only the problem lines and the
// in-force line follow. For a file that was read but has problems, the "read" note is left out so
// that the warnings come first. The in-force line always ends the list.
std::vector<SettingsCheckLine> SettingsCheckLines(const qiro::SettingsReading& reading) {
  std::vector<SettingsCheckLine> lines;
  switch (reading.state) {
    case SettingsFileState::kMissing:
      lines.push_back(
          {false, NoFile(reading) + ": every setting has its default (" + kExampleHint + ")"});
      break;
    case SettingsFileState::kRead:
      if (reading.problems.empty()) {
        lines.push_back({false, "settings file " + reading.path + " read"});
      }
      break;
    case SettingsFileState::kUnreadable:
    case SettingsFileState::kUnparsable: break;
  }
  for (const qiro::SettingsProblem& problem : reading.problems) {
    // A problem with no member drops the member part and reads "settings file <path>: <reason>;
    // <advice> (until then <effect>)".
    lines.push_back({true, "settings file " + reading.path +
                               (problem.member.empty() ? "" : ": " + problem.member) + ": " +
                               problem.reason + "; " + problem.advice + " (until then " +
                               problem.effect + ")"});
  }
  lines.push_back({false, "settings in force: " + qiro::SettingsInForceLine(reading.settings)});
  return lines;
}

std::string SettingsText(const qiro::SettingsReading& reading) {
  std::string text;
  switch (reading.state) {
    case SettingsFileState::kMissing:
      text += NoFile(reading) + ": every setting has its default\n";
      break;
    case SettingsFileState::kUnreadable:
    case SettingsFileState::kUnparsable:
      text += "settings file " + reading.path + ": not used, every setting has its default\n";
      break;
    case SettingsFileState::kRead: text += "settings file " + reading.path + "\n"; break;
  }
  // `reading.sources[i]` runs parallel to `qiro::kSettingRows[i]`. Name, value and source are
  // padded to 28, 16 and 7 columns, and a row longer than the 160-byte buffer is cut short.
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    const qiro::SettingRow& row = qiro::kSettingRows[i];
    char line[160];
    // "live": the member applies while the VR runtime runs.
    std::snprintf(line, sizeof line, "  %-28s %-16s %-7s %s\n", row.name,
                  qiro::SettingValueText(reading.settings, row).c_str(),
                  reading.sources[i] == qiro::SettingSource::kFile ? "file" : "default",
                  row.live ? "live" : "at start");
    text += line;
  }
  for (const qiro::SettingsProblem& problem : reading.problems) {
    text += "problem: " + qiro::ProblemLine(reading.path, problem) + "\n";
  }
  return text;
}

// Only members whose source is the file are listed. A file that sets none, including one that
// could not be used, reads "<path>: defaults".
std::string SettingsSummary(const qiro::SettingsReading& reading) {
  if (reading.state == SettingsFileState::kMissing) {
    return "defaults (" + NoFile(reading) + ")";
  }
  std::string set;
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    if (reading.sources[i] == qiro::SettingSource::kFile) {
      const qiro::SettingRow& row = qiro::kSettingRows[i];
      set += std::string(set.empty() ? "" : ", ") + row.name + " " +
             qiro::SettingValueText(reading.settings, row);
    }
  }
  std::string text = reading.path + ": " + (set.empty() ? "defaults" : set);
  if (!reading.problems.empty()) {
    text += "; " + std::to_string(reading.problems.size()) +
            (reading.problems.size() == 1 ? " problem" : " problems") +
            " (qiro_sim --check names them)";
  }
  return text;
}

// `rfind(prefix, 0) == 0` tests whether the text starts with the prefix. A later in-force line
// replaces the earlier one, so the last one logged wins.
bool TakeDriverSettingsLine(const std::string& text, DriverSettingsLog* log) {
  static const std::string kInForce = "QIRO settings in force: ";
  static const std::string kChanged = "QIRO settings changed: ";
  static const std::string kProblem = "QIRO settings: ";
  if (text.rfind(kInForce, 0) == 0) {
    log->inForce = text.substr(kInForce.size());
  } else if (text.rfind(kChanged, 0) == 0) {
    log->changes.push_back(text.substr(kChanged.size()));
  } else if (text.rfind(kProblem, 0) == 0) {
    ++log->problems;
  } else {
    return false;
  }
  return true;
}

// With no in-force line, zero problems means the driver had no file, and any problem means it fell
// back to defaults.
std::string DriverSettingsSummary(const DriverSettingsLog& log, const std::string& path) {
  const std::string where = path.empty() ? std::string("the settings file") : path;
  if (log.inForce.empty()) {
    return log.problems == 0 ? "defaults (no settings file at " + where + ")"
                             : where + ": defaults";
  }
  // The in-force line names every member in order: "<name> <value>, <name> ...".
  const qiro::Settings defaults;
  std::string set;
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    const qiro::SettingRow& row = qiro::kSettingRows[i];
    const std::string name = std::string(row.name) + " ";
    // Past the first member the search includes the ", " before the name, so the name cannot be
    // matched inside another member's name or value. For example, in "a 1, b 2", member a starts
    // at 0 and its value at 2. It ends where ", b " begins, at 3, which gives "1".
    const size_t begin = log.inForce.find(i == 0 ? name : ", " + name);
    if (begin == std::string::npos) {
      continue;
    }
    const size_t valueAt = begin + (i == 0 ? 0 : 2) + name.size();
    size_t end = log.inForce.size();
    // The last member's value runs to the end of the line. A next name that is not found gives
    // npos, and std::min then keeps the end of the line.
    if (i + 1 < qiro::kSettingMemberCount) {
      const std::string next = std::string(", ") + qiro::kSettingRows[i + 1].name + " ";
      end = std::min(end, log.inForce.find(next, valueAt));
    }
    const std::string value = log.inForce.substr(valueAt, end - valueAt);
    // Only values that differ from a default-constructed qiro::Settings are listed, compared as
    // text.
    if (value != qiro::SettingValueText(defaults, row)) {
      set += std::string(set.empty() ? "" : ", ") + name + value;
    }
  }
  std::string text = where + ": " + (set.empty() ? "defaults" : set);
  if (log.problems > 0) {
    text += "; " + std::to_string(log.problems) + (log.problems == 1 ? " problem" : " problems") +
            " (qiro_sim --check names them)";
  }
  return text;
}

// Reads the digits after the member name and stops at the first non-digit. For example,
// "tracking_loss_ms 250, ..." gives 250. A name with no digits after it gives 0. Appending stops
// once the value reaches 1000000, which keeps it at most 9999999, well within uint32_t.
uint32_t LossLimitInForce(const DriverSettingsLog& log) {
  static const std::string kMember = "tracking_loss_ms ";
  const size_t at = log.inForce.find(kMember);
  if (at == std::string::npos) {
    return static_cast<uint32_t>(qiro::kDefaultTrackingLossMs);
  }
  unsigned long value = 0;
  for (size_t i = at + kMember.size();
       i < log.inForce.size() && log.inForce[i] >= '0' && log.inForce[i] <= '9' && value < 1000000;
       ++i) {
    value = value * 10 + static_cast<unsigned long>(log.inForce[i] - '0');
  }
  return static_cast<uint32_t>(value);
}

int RunSettingsPrint() {
  // Reads the file at its usual location with the driver's reader, so missing or faulty files
  // still print a table of defaults.
  os::WriteStandardOutput(SettingsText(qiro::ReadSettingsFile(qiro::SettingsFilePath())));
  std::fflush(stdout);
  return 0;
}

int RunSettingsExample() {
  os::WriteStandardOutput(qiro::SettingsExampleText());
  std::fflush(stdout);
  return 0;
}

}  // namespace sim
