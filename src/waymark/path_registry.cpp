#include "path_registry.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "console_output.h"
#include "file_system.h"
#include "file_utils.h"
#include "local_app_data.h"
#include "format.h"
#include "path_utils.h"
#include "registry_text.h"

namespace waymark {

namespace {

const char* const kFolderName = "ambryx";
const char* const kFileName = "ambryxpaths.vrpath";

std::string FrontOrEmpty(const std::vector<std::string>& list) {
  return list.empty() ? std::string() : list.front();
}

std::string PathText(const char* path) {
  return path != nullptr ? std::string(path) : std::string();
}

// Most recent first: the path moves (or goes) to the front.
void MakeCurrent(std::vector<std::string>& list, const char* path) {
  const std::string entry = PathText(path);
  const auto found = std::find(list.begin(), list.end(), entry);
  if (found != list.end()) {
    list.erase(found);
  }
  list.insert(list.begin(), entry);
}

void TakeList(std::vector<std::string>& list, std::optional<std::vector<std::string>>& read) {
  if (read) {
    list = std::move(*read);
  }
}

}  // namespace

std::string RegistryFolder() {
  const std::string appData = os::LocalAppDataFolder();
  if (appData.empty()) {
    return std::string();
  }
  return NormalizeSeparators(JoinPath(appData, kFolderName));
}

std::string RegistryFilePath() {
  const std::string folder = RegistryFolder();
  if (folder.empty()) {
    return std::string();
  }
  return NormalizeSeparators(JoinPath(folder, kFileName));
}

void WritePathList(const std::vector<std::string>& list, Json::Value& root, const char* name) {
  Json::Value& member = root[name];
  for (const std::string& entry : list) {
    member.append(Json::Value(entry));
  }
}

bool PathRegistry::Load() { return LoadWithOutcome() == LoadOutcome::kLoaded; }

LoadOutcome PathRegistry::LoadWithOutcome() {
  const std::string filePath = RegistryFilePath();
  if (filePath.empty()) {
    os::WriteStandardError("Unable to determine VR Path Registry filename\n");
    return LoadOutcome::kNoFile;
  }
  return LoadFrom(filePath);
}

LoadOutcome PathRegistry::LoadFrom(const std::string& filePath) {
  const std::string text = ReadTextFile(filePath);
  if (text.empty()) {
    os::WriteStandardError(
        os::Format("Unable to read VR Path Registry from %s\n", filePath.c_str()));
    // A missing or empty file is simply not there yet; anything else that
    // reads as nothing (locked, no access, a folder) still holds something.
    const PathEntry entry = QueryPathEntry(filePath);
    return entry == PathEntry::kNone || entry == PathEntry::kEmptyFile ? LoadOutcome::kNoFile
                                                                       : LoadOutcome::kUnusable;
  }
  return LoadFromText(text, filePath);
}

LoadOutcome PathRegistry::LoadFromText(const std::string& text, const std::string& filePath) {
  RegistryLists lists;
  std::string report;
  switch (ParseRegistryText(text, &lists, &report)) {
    case RegistryTextOutcome::kUnparsable:
      os::WriteStandardError(
          os::Format("Unable to parse %s: %s\n", filePath.c_str(), report.c_str()));
      return LoadOutcome::kUnusable;
    // Any top-level value but an object or null is reported as unparsable,
    // so that an edit leaves such a file alone.
    case RegistryTextOutcome::kNotAnObject:
      os::WriteStandardError(os::Format("Unable to parse %s: %s\n", filePath.c_str(),
                                        "the top-level value is not an object\n"));
      return LoadOutcome::kUnusable;
    // A file holding just null loads with the lists as they are.
    case RegistryTextOutcome::kNull: return LoadOutcome::kLoaded;
    case RegistryTextOutcome::kParsed: break;
  }
  for (const std::string& name : lists.notArrays) {
    os::WriteStandardError(os::Format("VR Path Registry node %s is not an array\n", name.c_str()));
  }
  // A missing list (or one that is no array) leaves what the registry held.
  TakeList(runtimePaths_, lists.runtime);
  TakeList(configPaths_, lists.config);
  TakeList(logPaths_, lists.log);
  TakeList(driverPaths_, lists.externalDrivers);
  return LoadOutcome::kLoaded;
}

std::string PathRegistry::ToText() const {
  Json::Value root(Json::objectValue);
  root[kVersionMember] = Json::Value(1);
  root[kJsonIdMember] = Json::Value("waymark");
  WritePathList(runtimePaths_, root, kRuntimeMember);
  WritePathList(configPaths_, root, kConfigMember);
  WritePathList(logPaths_, root, kLogMember);
  WritePathList(driverPaths_, root, kExternalDriversMember);
  Json::StyledWriter writer;
  return writer.write(root);
}

bool PathRegistry::Save() const {
  const std::string filePath = RegistryFilePath();
  if (filePath.empty()) {
    return false;
  }
  return SaveTo(filePath);
}

bool PathRegistry::SaveTo(const std::string& filePath) const {
  const std::string text = ToText();
  const std::string folder = ParentFolder(filePath);
  if (!CreateDirectories(folder.c_str())) {
    os::WriteStandardError(
        os::Format("Unable to create path registry directory %s\n", folder.c_str()));
    return false;
  }
  if (!ReplaceTextFile(filePath, text.c_str())) {
    os::WriteStandardError(
        os::Format("Unable to write VR path registry to %s\n", filePath.c_str()));
    return false;
  }
  return true;
}

std::string PathRegistry::CurrentRuntimePath() const { return FrontOrEmpty(runtimePaths_); }
std::string PathRegistry::CurrentConfigPath() const { return FrontOrEmpty(configPaths_); }
std::string PathRegistry::CurrentLogPath() const { return FrontOrEmpty(logPaths_); }

uint32_t PathRegistry::DriverCount() const { return static_cast<uint32_t>(driverPaths_.size()); }

std::string PathRegistry::DriverAt(uint32_t index) const {
  return index < driverPaths_.size() ? driverPaths_[index] : std::string();
}

void PathRegistry::AddDriver(const char* path) {
  const std::string entry = PathText(path);
  if (std::find(driverPaths_.begin(), driverPaths_.end(), entry) == driverPaths_.end()) {
    driverPaths_.push_back(entry);
  }
}

void PathRegistry::RemoveDriver(const char* path) {
  const auto found = std::find(driverPaths_.begin(), driverPaths_.end(), PathText(path));
  if (found != driverPaths_.end()) {
    driverPaths_.erase(found);
  }
}

void PathRegistry::SetCurrentRuntimePath(const char* path) { MakeCurrent(runtimePaths_, path); }
void PathRegistry::SetCurrentConfigPath(const char* path) { MakeCurrent(configPaths_, path); }
void PathRegistry::SetCurrentLogPath(const char* path) { MakeCurrent(logPaths_, path); }

}  // namespace waymark
