// What qiro_sim says about the user's settings file (the one the driver reads
// at Init, read here with the driver's own code): the lines of --check,
// --settings and --settings-example, and the summary's line.
#pragma once

#include <string>
#include <vector>

#include "settings.h"

namespace sim {

// One line of --check about the settings: a note, or a warning (the driver
// works, but not as the file means) with what to do.
struct SettingsCheckLine {
  bool warning = false;
  std::string text;
};

// The problems one a line with the member and what to do (or that there is
// no file), then the settings in force.
std::vector<SettingsCheckLine> SettingsCheckLines(const qiro::SettingsReading& reading);

// --settings: the file, then each member with its value in force and where
// it came from (file or default), then the problems, each a line. Ends in a
// line end.
std::string SettingsText(const qiro::SettingsReading& reading);

// The summary's words for the settings of a run: "defaults (no file ...)" or
// "<file>: the members set by it".
std::string SettingsSummary(const qiro::SettingsReading& reading);

// What the driver said in the host's log about its settings: the settings
// in force (its last "QIRO settings in force:" line; none when it had no
// file at Init), its problem lines, and each change it applied while it ran.
struct DriverSettingsLog {
  std::string inForce;  // the member list, "" when the driver logged none
  int problems = 0;
  std::vector<std::string> changes;  // the members of each change, in order
};

// Takes one line of the driver's log (without its line end); true when it
// was about the settings.
bool TakeDriverSettingsLine(const std::string& text, DriverSettingsLog* log);

// The summary's words for the settings the driver applied, from its log:
// "defaults (no settings file at <path>)" or "<path>: the members it set
// away from their defaults"; `path` is where the driver looks.
std::string DriverSettingsSummary(const DriverSettingsLog& log, const std::string& path);

// The driver's tracking_loss_ms as its log says it applied it (its default
// when it logged no settings in force).
uint32_t LossLimitInForce(const DriverSettingsLog& log);

// --settings and --settings-example; exit status 0.
int RunSettingsPrint();
int RunSettingsExample();

}  // namespace sim
