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

// --settings and --settings-example; exit status 0.
int RunSettingsPrint();
int RunSettingsExample();

}  // namespace sim
