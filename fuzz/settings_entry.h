// The one call the settings fuzzer makes into the driver: a settings file's
// text to the settings in force and the problems found. Kept apart so that
// the fuzzer follows the driver's reading wherever it moves.
#pragma once

#include <string>

#include "settings.h"

inline qiro::SettingsReading ReadSettingsText(const std::string& text) {
  return qiro::ParseSettingsText(text);
}
