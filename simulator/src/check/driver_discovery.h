// Finding the driver the way the VR runtime does: the path registry's
// "external_drivers" list, then driver_qiro's library in each folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// The largest path registry or input profile read: far beyond any real one,
// small enough that a wrong file cannot take the memory.
constexpr size_t kMaxTextFileBytes = 64 * 1024 * 1024;

// A path as the os layer's file calls take it: with '/' separators, which
// Windows takes too, so that a path written with '\\' (as the registry and
// the tests' Windows-like paths write them) names the same file everywhere.
std::string FileCallPath(const std::string& path);

// Which step of reading the registered driver folders failed.
enum class RegistryFault {
  kNone,      // the folders were read
  kFile,      // the registry file itself: missing, unreadable, unparsable
  kNoDriver,  // the file names no driver folder
};

// The registered driver folders. `registryPath` empty: the user's own
// registry file. Anything but kNone sets `error` (one line).
RegistryFault RegisteredDriverFolders(const std::string& registryPath,
                                      std::vector<std::string>* folders, std::string* error);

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
