// The VR runtime's path registry: four ordered lists of folders, kept in the
// JSON file "ambryxpaths.vrpath" in the folder "ambryx" of the user's local
// application-data folder.
//
// Error contract of the registry layer: a load or save that fails prints
// what went wrong on standard error itself (waymark's messages, by design)
// and answers a LoadOutcome or false; it never ends the program, and a failed
// save leaves the file as it was. The commands (commands.h) turn the answer
// into the exit status and a line on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace waymark {

// The registry folder, or "" when the local application-data folder cannot
// be determined.
std::string RegistryFolder();
// The registry file, or "".
std::string RegistryFilePath();

// Stores `list` as the member `name` of `root`; null when the list is empty.
void WritePathList(const std::vector<std::string>& list, Json::Value& root, const char* name);

// Why a load ended as it did. Edits may overwrite the file only after
// kLoaded or kNoFile: kUnusable means the file holds something we could not
// take in, and replacing it would lose the user's data.
enum class LoadOutcome {
  kLoaded,    // read and parsed
  kNoFile,    // no file name, or the file is missing or empty
  kUnusable,  // present and not empty, but unreadable, unparsable or no object
};

class PathRegistry {
 public:
  PathRegistry() = default;

  // Loads from RegistryFilePath(); true when the file was read and parsed.
  bool Load();
  LoadOutcome LoadWithOutcome();
  // Loads from the given file; messages name that file.
  LoadOutcome LoadFrom(const std::string& filePath);
  // Parses the document text; messages name `filePath`. On failure the
  // lists keep what they held.
  LoadOutcome LoadFromText(const std::string& text, const std::string& filePath);

  // Writes to RegistryFilePath(); true when written.
  bool Save() const;
  bool SaveTo(const std::string& filePath) const;
  // The file's text (LF line ends; the file gets the platform's text mode).
  std::string ToText() const;

  std::string CurrentRuntimePath() const;
  std::string CurrentConfigPath() const;
  std::string CurrentLogPath() const;
  uint32_t DriverCount() const;
  std::string DriverAt(uint32_t index) const;

  void AddDriver(const char* path);
  void RemoveDriver(const char* path);
  void SetCurrentRuntimePath(const char* path);
  void SetCurrentConfigPath(const char* path);
  void SetCurrentLogPath(const char* path);

 private:
  std::vector<std::string> runtimePaths_;
  std::vector<std::string> logPaths_;
  std::vector<std::string> configPaths_;
  std::vector<std::string> driverPaths_;
};

}  // namespace waymark
