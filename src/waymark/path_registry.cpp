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
#include "utf.h"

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

// What LoadFrom makes of a file, from the bytes already read.
LoadOutcome LoadSnapshot(PathRegistry& registry, const FileSnapshot& snapshot,
                         const std::string& filePath) {
  const std::string text = TextFromBytes(snapshot.bytes);
  if (text.empty()) {
    os::WriteStandardError(
        os::Format("Unable to read VR Path Registry from %s\n", filePath.c_str()));
    // A missing or empty file is simply not there yet; anything else that
    // reads as nothing (locked, no access, a folder) still holds something.
    return snapshot.entry == PathEntry::kNone || snapshot.entry == PathEntry::kEmptyFile
               ? LoadOutcome::kNoFile
               : LoadOutcome::kUnusable;
  }
  return registry.LoadFromText(text, filePath);
}

// The longest single pause while another edit holds the claim: short
// enough that a queue of edits moves on soon after each release.
constexpr unsigned kClaimLongestPauseMs = 200;

// The claim on one registry file (file_system.h), let go when this goes.
class Claim {
 public:
  explicit Claim(std::string lockPath) : lockPath_(std::move(lockPath)) {}
  ~Claim() {
    if (token_ != kNoClaim) {
      fs_detail::ReleaseClaim(lockPath_, token_);
    }
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // kDone once held; kBusy when another still holds it after kClaimWaitMs
  // of pauses (10 ms, doubling up to kClaimLongestPauseMs); kFailed when it
  // cannot be made at all.
  FileStep Take() {
    unsigned paused = 0;
    unsigned next = 10;
    for (;;) {
      const FileStep step = fs_detail::TakeClaim(lockPath_, &token_);
      if (step != FileStep::kBusy || paused >= kClaimWaitMs) {
        return step;
      }
      const unsigned pause = std::min(next, kClaimWaitMs - paused);
      fs_detail::Pause(pause);
      paused += pause;
      next = std::min(next * 2, kClaimLongestPauseMs);
    }
  }

 private:
  std::string lockPath_;
  ClaimToken token_ = kNoClaim;
};

// For an edit that cannot write at all: the file is still read, so that
// what Load would say comes first, as it did before any claim existed.
EditOutcome NotWritten(const std::string& filePath, const std::string& message) {
  PathRegistry registry;
  if (registry.LoadFrom(filePath) == LoadOutcome::kUnusable) {
    return EditOutcome::kUnusable;
  }
  os::WriteStandardError(message);
  return EditOutcome::kNotWritten;
}

}  // namespace

EditOutcome EditRegistry(const std::function<void(PathRegistry&)>& edit) {
  const std::string filePath = RegistryFilePath();
  if (filePath.empty()) {
    os::WriteStandardError("Unable to determine VR Path Registry filename\n");
    return EditOutcome::kNotWritten;
  }
  return EditRegistryFile(filePath, edit);
}

EditOutcome EditRegistryFile(const std::string& filePath,
                             const std::function<void(PathRegistry&)>& edit) {
  // Through symbolic links: the link stays, the file it leads to is edited.
  const std::string resolved = fs_detail::FinalPath(filePath);
  const std::string target = resolved.empty() ? filePath : resolved;
  const std::string folder = ParentFolder(target);
  if (!CreateDirectories(folder.c_str())) {
    return NotWritten(filePath,
                      os::Format("Unable to create path registry directory %s\n", folder.c_str()));
  }
  const std::string writeMessage =
      os::Format("Unable to write VR path registry to %s\n", filePath.c_str());
  Claim claim(target + ".lock");
  switch (claim.Take()) {
    case FileStep::kDone: break;
    case FileStep::kBusy:
      os::WriteStandardError(
          os::Format("Unable to edit VR path registry %s: another program is editing it (waited "
                     "%u s for it to finish)\n",
                     filePath.c_str(), kClaimWaitMs / 1000));
      return EditOutcome::kClaimHeld;
    case FileStep::kFailed: return NotWritten(filePath, writeMessage);
  }
  for (int attempt = 1;; ++attempt) {
    const FileSnapshot read = TakeSnapshot(target);
    PathRegistry registry;
    if (LoadSnapshot(registry, read, filePath) == LoadOutcome::kUnusable) {
      return EditOutcome::kUnusable;
    }
    std::string member;
    uint32_t position = 0;
    if (!registry.EntriesAreUtf8(&member, &position)) {
      os::WriteStandardError(
          os::Format("Unable to parse %s: entry %u of \"%s\" is not valid UTF-8 text\n",
                     filePath.c_str(), position, member.c_str()));
      return EditOutcome::kUnusable;
    }
    edit(registry);
    const std::string text = registry.ToText();
    switch (ReplaceTextFileIfUnchanged(target, text.c_str(),
                                       [&] { return TakeSnapshot(target) == read; })) {
      case ReplaceOutcome::kReplaced: return EditOutcome::kSaved;
      case ReplaceOutcome::kFailed:
        os::WriteStandardError(writeMessage);
        return EditOutcome::kNotWritten;
      case ReplaceOutcome::kChanged: break;
    }
    if (attempt >= kEditAttempts) {
      os::WriteStandardError(
          os::Format("Unable to write VR path registry to %s: another program changed it while it "
                     "was being edited, %d times in a row\n",
                     filePath.c_str(), kEditAttempts));
      return EditOutcome::kKeptChanging;
    }
  }
}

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
  return LoadSnapshot(*this, TakeSnapshot(filePath), filePath);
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

bool PathRegistry::EntriesAreUtf8(std::string* member, uint32_t* position) const {
  const struct {
    const char* name;
    const std::vector<std::string>& list;
  } lists[] = {{"runtime", runtimePaths_},
               {"config", configPaths_},
               {"log", logPaths_},
               {"external_drivers", driverPaths_}};
  for (const auto& named : lists) {
    for (size_t i = 0; i < named.list.size(); ++i) {
      if (!os::IsValidUtf8(named.list[i])) {
        *member = named.name;
        *position = static_cast<uint32_t>(i + 1);
        return false;
      }
    }
  }
  return true;
}

}  // namespace waymark
