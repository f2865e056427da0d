// The user's local application-data folder, where per-user files that are no
// program's own live (the VR runtime's path registry, the driver's settings).
// One file per system (local_app_data_windows.cpp, local_app_data_posix.cpp).
#pragma once

#include <string>

namespace os {

// The folder in UTF-8 (Windows: %LOCALAPPDATA%, created when missing), or ""
// when it cannot be found. The POSIX build has no such folder and answers "".
std::string LocalAppDataFolder();

}  // namespace os
