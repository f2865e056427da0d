// Finding the driver the way the VR runtime does: the path registry's
// "external_drivers" list, then driver_qiro's library in each folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

// The registered driver folders. `registryPath` empty: the user's own
// registry file. False with `error` set (one line) when the registry cannot
// be read or names no driver folder.
bool RegisteredDriverFolders(const std::string& registryPath, std::vector<std::string>* folders,
                             std::string* error);

// The same, telling which step failed: the registry file itself (missing,
// unreadable, unparsable) or its list of drivers.
enum class RegistryFault { kNone, kFile, kNoDriver };
bool RegisteredDriverFolders(const std::string& registryPath, std::vector<std::string>* folders,
                             std::string* error, RegistryFault* fault);

// Where a folder may keep the library, in the order they are tried: the
// driver folder layout (bin\win64\driver_qiro.dll), then the folder itself.
std::vector<std::string> LibraryCandidates(const std::string& folder);

struct DriverChoice {
  std::string folder;
  std::string libraryPath;
  std::vector<std::string> notes;  // folders passed over, one line each
};

// The first folder that holds the library. False with `error` set when none
// does. `isFile` tells whether a path names an existing file.
bool ChooseDriver(const std::vector<std::string>& folders,
                  const std::function<bool(const std::string&)>& isFile, DriverChoice* choice,
                  std::string* error);

// True when the path names an existing, non-empty file.
bool IsExistingFile(const std::string& path);

}  // namespace sim
