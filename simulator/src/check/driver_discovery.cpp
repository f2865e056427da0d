/*
 * Finds the driver library from the path registry. RegisteredDriverFolders reads the registry text
 * and keeps the non-empty folders of its external-driver list. ChooseDriver tries the two paths
 * that LibraryCandidates gives for each folder, in list order, and takes the first path that the
 * caller's isFile accepts; the folders it skips become notes. Every failure leaves one line in
 * `error` that names the file and says what to do. FileCallPath turns separators into '/' before
 * the os layer's calls.
 */
#include "check/driver_discovery.h"

#include "driver_library.h"
#include "file_open.h"
#include "format.h"
#include "path_registry.h"
#include "path_split.h"
#include "path_utils.h"
#include "registry_text.h"

namespace sim {

using os::FileNameOf;
using os::JoinList;
using waymark::ParseRegistryText;
using waymark::RegistryFilePath;
using waymark::RegistryLists;
using waymark::RegistryTextOutcome;

namespace {

// Passed to DriverLibraryPath to form the library's place inside a driver folder.
constexpr const char* kDriverName = "qiro";

// jsoncpp's report spans lines ("* Line 1, Column 1" and the reason); the
// error stays on one line.
std::string OneLine(const std::string& report) {
  std::string line;
  for (char c : report) {
    if (c == '\n') {
      c = ' ';
    }
    if (c == ' ' && (line.empty() || line.back() == ' ')) {
      continue;
    }
    line.push_back(c);
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  // compare also handles a line shorter than two characters and simply reports no match.
  if (line.compare(0, 2, "* ") == 0) {
    line.erase(0, 2);
  }
  return line;
}

}  // namespace

RegistryFault RegisteredDriverFolders(const std::string& registryPath,
                                      std::vector<std::string>* folders, std::string* error) {
  // When no path is given, the default registry is used; if that cannot be located, the answer is
  // kFile.
  const std::string file = registryPath.empty() ? RegistryFilePath() : registryPath;
  if (file.empty()) {
    *error = "the local application-data folder, and with it the path registry, cannot be found";
    return RegistryFault::kFile;
  }
  // Only the driver list matters here. waymark's document loader would
  // also complain about the runtime, config and log lists, which a registry
  // written by "waymark adddriver" alone holds as null; so the file is read
  // and its list taken with waymark's own registry reader instead.
  std::string text;
  // The read is capped at kMaxTextFileBytes.
  const os::Error failure = os::ReadWholeFile(FileCallPath(file), kMaxTextFileBytes, &text);
  // A missing file is the common case on a fresh machine: say what to do
  // instead of the registry layer's generic message.
  if (failure.kind == os::ErrorKind::kNotFound || failure.kind == os::ErrorKind::kBrokenLink) {
    *error = "no path registry at " + file +
             " (register the driver first: waymark adddriver <driver folder>)";
    return RegistryFault::kFile;
  }
  // An empty file gets the same answer as an unreadable one, since it can hold no list.
  if (failure || text.empty()) {
    *error = "cannot read the path registry " + file +
             " (unreadable or empty); close the program that holds it, or register the driver "
             "again: waymark adddriver <driver folder>";
    return RegistryFault::kFile;
  }
  RegistryLists lists;
  std::string report;
  const RegistryTextOutcome outcome = ParseRegistryText(text, &lists, &report);
  if (outcome == RegistryTextOutcome::kUnparsable) {
    *error = "cannot parse the path registry " + file + ": " + OneLine(report) +
             "; correct the file in a text editor (the VR runtime and waymark cannot use it as it "
             "is) or start the VR runtime once";
    return RegistryFault::kFile;
  }
  // The text parsed but did not form the expected object.
  if (outcome != RegistryTextOutcome::kParsed) {
    *error = "the path registry " + file +
             " is not a JSON object; correct the file in a text editor or start the VR runtime "
             "once";
    return RegistryFault::kFile;
  }
  // Cleared only after a successful parse, so every kFile return leaves the caller's vector
  // untouched.
  folders->clear();
  // The list may be absent (null) in the registry; this gives the kNoDriver answer below.
  if (lists.externalDrivers) {
    for (const std::string& folder : *lists.externalDrivers) {
      // Empty entries are skipped, so a list that holds only empty strings also ends in kNoDriver.
      if (!folder.empty()) {
        folders->push_back(folder);
      }
    }
  }
  if (folders->empty()) {
    *error = "the path registry " + file +
             " names no external driver (register one: waymark adddriver <driver folder>)";
    return RegistryFault::kNoDriver;
  }
  return RegistryFault::kNone;
}

// Two candidates, always in this order: the layout path, then the same file name directly in the
// folder. E.g. folder C:\d with the layout C:\d\bin\win64\driver_qiro.dll gives
// C:\d\driver_qiro.dll as the second.
std::vector<std::string> LibraryCandidates(const std::string& folder) {
  const std::string layout = vr_host::DriverLibraryPath(folder, kDriverName);
  std::string beside = folder;
  // The added separator matches the style of the layout path.
  const char separator = layout.find('\\') != std::string::npos ? '\\' : '/';
  // A folder that already ends in a separator gets none added.
  if (!beside.empty() && beside.back() != '\\' && beside.back() != '/') {
    beside.push_back(separator);
  }
  beside += FileNameOf(layout);
  return {layout, beside};
}

// Folders after the chosen one get "also registered" notes at once. Folders before it that lacked
// the library are collected in `without` and noted after the loop, so their notes come last.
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
    if (choice->libraryPath.empty()) {
      without.push_back(folder);
    }
  }
  if (choice->libraryPath.empty()) {
    // A dummy folder is used only to get the library's file name.
    const std::string name = FileNameOf(LibraryCandidates("x").front());
    // An empty folder list takes the else branch and reports "none of the 0".
    if (folders.size() == 1) {
      // LibraryCandidates always returns two paths, so tried[1] exists.
      const std::vector<std::string> tried = LibraryCandidates(folders.front());
      *error = "the registered driver folder " + folders.front() + " holds no " + name +
               " (looked for " + tried[0] + " and " + tried[1] + ")";
    } else {
      *error = "none of the " + std::to_string(folders.size()) +
               " registered driver folders holds " + name + ": " + JoinList(folders);
    }
    return false;
  }
  for (const std::string& folder : without) {
    choice->notes.push_back("registered driver folder without driver_qiro, passed over: " + folder);
  }
  return true;
}

std::string FileCallPath(const std::string& path) {
  return waymark::NormalizeSeparators(path, '/');
}

bool IsExistingFile(const std::string& path) {
  uint64_t size = 0;
  // os::FileSize signals success with a false result; an empty file counts as no file.
  return !os::FileSize(FileCallPath(path), &size) && size > 0;
}

}  // namespace sim
