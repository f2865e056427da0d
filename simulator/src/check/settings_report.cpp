#include "check/settings_report.h"

#include <cstdio>

#include "console_output.h"
#include "settings_location.h"

namespace sim {
namespace {

using qiro::SettingsFileState;

constexpr const char* kExampleHint =
    "qiro_sim --settings-example prints a complete file to start from";

// "no settings file at <path>" or, without a folder for it, why not.
std::string NoFile(const qiro::SettingsReading& reading) {
  if (reading.path.empty()) {
    return "no settings file: this system has no local application-data folder";
  }
  return "no settings file at " + reading.path;
}

}  // namespace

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
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    const qiro::SettingRow& row = qiro::kSettingRows[i];
    char line[160];
    std::snprintf(line, sizeof line, "  %-22s %-16s %s\n", row.name,
                  qiro::SettingValueText(reading.settings, row).c_str(),
                  reading.sources[i] == qiro::SettingSource::kFile ? "file" : "default");
    text += line;
  }
  for (const qiro::SettingsProblem& problem : reading.problems) {
    text += "problem: " + qiro::ProblemLine(reading.path, problem) + "\n";
  }
  return text;
}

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

int RunSettingsPrint() {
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
