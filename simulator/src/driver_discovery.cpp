/*
 * Finds the driver library the way the description above says the runtime does.
 * RegisteredDriverFolders loads the path registry and keeps its non-empty driver folders.
 * LibraryCandidates gives two paths to try in each folder, and ChooseDriver takes the first folder
 * where one of them exists. Each failure is one line that says what to do. ChooseDriver takes the
 * existence test as a function, and IsExistingFile is the filesystem one.
 */
#include "driver_discovery.h"

#include "driver_library.h"
#include "path_registry.h"
#include "path_utils.h"

namespace sim {
namespace {

constexpr const char* kDriverName = "qiro";

// Splits on either separator, so paths written with '\\' or '/' both work.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += ", ";
    joined += item;
  }
  return joined;
}

}  // namespace

bool RegisteredDriverFolders(const std::string& registryPath, std::vector<std::string>* folders,
                             std::string* error) {
  // RegistryFilePath is expected to be empty when there is no application-data folder, which is
  // the first error case.
  const std::string file = registryPath.empty() ? RegistryFilePath() : registryPath;
  if (file.empty()) {
    *error = "the local application-data folder, and with it the path registry, cannot be found";
    return false;
  }
  // A missing file is the common case on a fresh machine: say what to do
  // instead of the registry layer's generic message.
  if (QueryPathEntry(file) == PathEntry::None) {
    *error = "no path registry at " + file +
             " (register the driver first: waymark adddriver <driver folder>)";
    return false;
  }
  PathRegistry registry;
  if (registry.LoadFrom(file) != LoadOutcome::Loaded) {
    *error = "cannot read the path registry " + file;
    return false;
  }
  folders->clear();
  // Empty entries are skipped, so a registry holding only empty entries counts as naming no
  // driver.
  for (uint32_t i = 0; i < registry.DriverCount(); ++i) {
    const std::string folder = registry.DriverAt(i);
    if (!folder.empty()) folders->push_back(folder);
  }
  if (folders->empty()) {
    *error = "the path registry " + file +
             " names no external driver (register one: waymark adddriver <driver folder>)";
    return false;
  }
  return true;
}

std::vector<std::string> LibraryCandidates(const std::string& folder) {
  const std::string layout = testhost::DriverLibraryPath(folder, kDriverName);
  std::string beside = folder;
  // The separator comes from the layout path. A '/' is added only when the folder does not already
  // end in one. For example, "C:\d" gives "C:\d\driver_qiro.dll" beside
  // "C:\d\bin\win64\driver_qiro.dll".
  const char separator = layout.find('\\') != std::string::npos ? '\\' : '/';
  if (!beside.empty() && beside.back() != '\\' && beside.back() != '/') beside.push_back(separator);
  beside += FileName(layout);
  return {layout, beside};
}

// Once a library is found, every later folder becomes an "also registered" note. Folders before it
// that held nothing are noted after those.
bool ChooseDriver(const std::vector<std::string>& folders,
                  const std::function<bool(const std::string&)>& isFile, DriverChoice* choice,
                  std::string* error) {
  *choice = DriverChoice();
  std::vector<std::string> without;
  for (const std::string& folder : folders) {
    if (!choice->libraryPath.empty()) {
      choice->notes.push_back("also registered, not loaded: " + folder);
      continue;
    }
    for (const std::string& candidate : LibraryCandidates(folder)) {
      if (isFile(candidate)) {
        choice->folder = folder;
        choice->libraryPath = candidate;
        break;
      }
    }
    if (choice->libraryPath.empty()) without.push_back(folder);
  }
  if (choice->libraryPath.empty()) {
    // "x" is a placeholder folder, used only to get the library's file name.
    const std::string name = FileName(LibraryCandidates("x").front());
    if (folders.size() == 1) {
      const std::vector<std::string> tried = LibraryCandidates(folders.front());
      *error = "the registered driver folder " + folders.front() + " holds no " + name +
               " (looked for " + tried[0] + " and " + tried[1] + ")";
    } else {
      *error = "none of the " + std::to_string(folders.size()) + " registered driver folders holds " +
               name + ": " + JoinList(folders);
    }
    return false;
  }
  for (const std::string& folder : without) {
    choice->notes.push_back("registered driver folder without driver_qiro, passed over: " + folder);
  }
  return true;
}

// An empty file counts as absent, just like a missing one.
bool IsExistingFile(const std::string& path) { return QueryPathEntry(path) == PathEntry::NonEmptyFile; }

}  // namespace sim
