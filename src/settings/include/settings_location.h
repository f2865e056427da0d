// Where the user's settings file lies: %LOCALAPPDATA%\QIRO\settings.json,
// outside the install folder, so that it survives updates and reinstalls and
// stays the user's when the driver folder is read-only.
#pragma once

#include <string>

namespace qiro {

// The file's full path, or "" when the user's local application-data folder
// cannot be found (always so in the native build, unless a test sets a folder).
std::string SettingsFilePath();

// Tests only: the folder to take for the local application-data folder
// (null or "" returns to the user's own). Not for use while Init runs.
void SetLocalAppDataFolderForTesting(const char* folder);

}  // namespace qiro
