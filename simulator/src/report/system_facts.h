// What a report asks of the system: a file's version resource, the system's
// version, the installed package's version, and who the user is (for
// redaction). One file per system: system_facts_windows.cpp,
// system_facts_posix.cpp (the native build, which has no Windows files).
#pragma once

#include <string>

#include "report/redaction.h"

namespace sim {

// The version resource's file version ("1.0.0.0"); empty when the file has
// none or this build cannot read one.
std::string FileVersionText(const std::string& path);

// "Windows 10.0 (build 19045)", or the native system's name and release.
std::string SystemVersionText();

// The DisplayVersion of the installer's Add/Remove entry; empty when QIRO
// was not installed with the installer (or on the native build).
std::string InstalledPackageVersion();

// The user's name and home folder (%USERNAME%, %USERPROFILE%; natively
// $USER, $HOME).
Identity CurrentIdentity();

}  // namespace sim
