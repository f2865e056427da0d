/*
 * Reads, edits and writes the registry file of path lists, and reports every failure on standard
 * error. A load goes TakeSnapshot, then LoadSnapshot, then LoadFromText, which parses with
 * ParseRegistryText and replaces only the lists that were read. EditRegistryFile resolves the file
 * through links, creates its folder and holds a RegistryLock. It then loops: snapshot, load, check
 * UTF-8, apply the edit, and commit only while a fresh snapshot still equals the one read. Save
 * and SaveTo write through ReplaceTextFile with neither lock nor that check.
 */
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
#include "registry_lock.h"
#include "registry_text.h"
#include "utf.h"

namespace waymark {

namespace {

const char* const kFolderName = "ambryx";
const char* const kFileName = "ambryxpaths.vrpath";

// Lists are kept most recent first, so the current entry is the front; "" when the list is empty.
std::string FrontOrEmpty(const std::vector<std::string>& list) {
  return list.empty() ? std::string() : list.front();
}

// A null pointer becomes an empty entry instead of reaching the std::string constructor.
std::string PathText(const char* path) {
  return path != nullptr ? std::string(path) : std::string();
}

// Most recent first: the path moves (or goes) to the front.
void MakeCurrent(std::vector<std::string>& list, const char* path) {
  const std::string entry = PathText(path);
  const auto found = std::find(list.begin(), list.end(), entry);
  // Erasing first keeps the list free of duplicates: {a,b,c} with c gives {c,a,b}, and with d
  // gives {d,a,b,c}.
  if (found != list.end()) {
    list.erase(found);
  }
  list.insert(list.begin(), entry);
}

// Only a list that was read replaces the held one; *read is moved from and must not be used
// afterwards.
void TakeList(std::vector<std::string>& list, std::optional<std::vector<std::string>>& read) {
  if (read) {
    list = std::move(*read);
  }
}

// What LoadFrom makes of a file, from the bytes already read.
LoadOutcome LoadSnapshot(PathRegistry& registry, const FileSnapshot& snapshot,
                         const std::string& filePath) {
  // Missing, empty, held and unreadable files and folders all arrive here with no bytes, so the
  // entry kind is what tells them apart.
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

// For an edit that cannot write at all: the file is still read, so that
// what Load would say comes first, as it did before any claim existed.
EditOutcome NotWritten(const std::string& filePath, const std::string& message,
                       EditOutcome outcome) {
  // A throwaway registry, only so that Load's own message (already printed by LoadFrom) comes
  // first; when the file is unusable, that message stands alone and `message` is dropped.
  PathRegistry registry;
  if (registry.LoadFrom(filePath) == LoadOutcome::kUnusable) {
    return EditOutcome::kUnusable;
  }
  os::WriteStandardError(message);
  return outcome;
}

// What the user is told about a lock file that no edit can take, and what
// to do about it.
std::string ObstacleMessage(const std::string& filePath, const std::string& lockPath,
                            ClaimObstacle obstacle) {
  const char* const intro = "Unable to edit VR path registry";
  const char* file = filePath.c_str();
  const char* lock = lockPath.c_str();
  switch (obstacle) {
    case ClaimObstacle::kFolder:
      return os::Format("%s %s: its lock file %s is a folder; remove that folder, then try again\n",
                        intro, file, lock);
    case ClaimObstacle::kNotAFile:
      return os::Format(
          "%s %s: its lock file %s is not a regular file (a pipe or a device); remove it, then "
          "try again\n",
          intro, file, lock);
    case ClaimObstacle::kNoAccess:
      return os::Format(
          "%s %s: its lock file %s cannot be opened for writing (read-only, or no access for "
          "this user); remove it, then try again\n",
          intro, file, lock);
    case ClaimObstacle::kBrokenLink:
      return os::Format(
          "%s %s: its lock file %s is a symbolic link that leads nowhere; remove the link, then "
          "try again\n",
          intro, file, lock);
    case ClaimObstacle::kLinkLoop:
      return os::Format(
          "%s %s: its lock file %s is a symbolic link that leads in a loop; remove the link, "
          "then try again\n",
          intro, file, lock);
    // Here the parent folder of the lock file is named, not the lock file.
    case ClaimObstacle::kFolderReadOnly:
      return os::Format(
          "%s %s: its folder %s cannot be written (no right to create files there, or a "
          "read-only medium); give this user write access to it, then try again\n",
          intro, file, ParentFolder(lockPath).c_str());
    // kUnknown falls through to the plain write message; EditRegistryFile also answers it with
    // kNotWritten rather than kLockBlocked.
    case ClaimObstacle::kUnknown: break;
  }
  // Nothing more to tell than that the edit cannot write.
  return os::Format("Unable to write VR path registry to %s\n", file);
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
  // The folder of the resolved target, so that a link's destination folder is the one created.
  const std::string folder = ParentFolder(target);
  if (!CreateDirectories(folder.c_str())) {
    return NotWritten(filePath,
                      os::Format("Unable to create path registry directory %s\n", folder.c_str()),
                      EditOutcome::kNotWritten);
  }
  // The edit's waits for held reads and for the commit are drawn through the lock.
  RegistryLock lock(target);
  switch (lock.Hold()) {
    case HoldOutcome::kHeld: break;
    case HoldOutcome::kHeldByAnother:
      os::WriteStandardError(
          os::Format("Unable to edit VR path registry %s: another program is editing it (waited "
                     "%u s for it to finish)\n",
                     filePath.c_str(), lock.BudgetMs() / 1000));
      return EditOutcome::kClaimHeld;
    case HoldOutcome::kObstacle:
      return NotWritten(filePath, ObstacleMessage(filePath, lock.LockPath(), lock.Obstacle()),
                        lock.Obstacle() == ClaimObstacle::kUnknown ? EditOutcome::kNotWritten
                                                                   : EditOutcome::kLockBlocked);
  }
  // The pause series for held reads, kept apart from the commit's own series.
  unsigned heldPause = kFirstPauseMs;
  // Only commits that found the file changed advance `attempt`; a held read restarts through
  // continue without counting.
  for (int attempt = 1;;) {
    // The snapshot keeps the raw bytes, the entry kind and the held flag, so the later comparison
    // also catches a file that appeared, vanished or became held.
    const FileSnapshot read = TakeSnapshot(target);
    if (read.held) {
      // Held so that nobody may read it, as a virus scanner does for a
      // moment: read again within the edit's budget.
      if (lock.PauseForHolder(&heldPause)) {
        continue;
      }
      os::WriteStandardError(
          os::Format("Unable to read VR Path Registry from %s: another program holds it open\n",
                     filePath.c_str()));
      return EditOutcome::kReadHeld;
    }
    PathRegistry registry;
    // kNoFile goes on with empty lists, so the edit creates the file; only kUnusable stops here.
    if (LoadSnapshot(registry, read, filePath) == LoadOutcome::kUnusable) {
      return EditOutcome::kUnusable;
    }
    std::string member;
    uint32_t position = 0;
    // Checked before the edit so that a file with invalid text is never rewritten.
    if (!registry.EntriesAreUtf8(&member, &position)) {
      os::WriteStandardError(
          os::Format("Unable to parse %s: entry %u of \"%s\" is not valid UTF-8 text\n",
                     filePath.c_str(), position, member.c_str()));
      return EditOutcome::kUnusable;
    }
    // The edit runs again on each fresh load after a kChanged commit, so it must give the same
    // result when applied more than once.
    edit(registry);
    const ReplaceOutcome outcome =
        lock.Commit(registry.ToText(), [&] { return TakeSnapshot(target) == read; });
    switch (outcome) {
      case ReplaceOutcome::kReplaced: return EditOutcome::kSaved;
      case ReplaceOutcome::kFailed:
      case ReplaceOutcome::kHeld:
        os::WriteStandardError(
            os::Format("Unable to write VR path registry to %s\n", filePath.c_str()));
        return outcome == ReplaceOutcome::kHeld ? EditOutcome::kWriteHeld
                                                : EditOutcome::kNotWritten;
      case ReplaceOutcome::kChanged: break;
    }
    // Exactly kEditAttempts commits are tried: with 3, the check sees 1, 2 and then 3, and stops
    // after the third change.
    if (attempt++ >= kEditAttempts) {
      os::WriteStandardError(
          os::Format("Unable to write VR path registry to %s: another program changed it while it "
                     "was being edited, %d times in a row\n",
                     filePath.c_str(), kEditAttempts));
      return EditOutcome::kKeptChanging;
    }
  }
}

// "" when the local application data folder is unknown, which RegistryFilePath passes on.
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

// Entries are appended in list order, so most-recent-first order survives the round trip.
void WritePathList(const std::vector<std::string>& list, Json::Value& root, const char* name) {
  Json::Value& member = root[name];
  for (const std::string& entry : list) {
    member.append(Json::Value(entry));
  }
}

// kNoFile and kUnusable both answer false; LoadWithOutcome tells them apart.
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
  // The same snapshot path that edits use, so a load and an edit judge a file alike.
  return LoadSnapshot(*this, TakeSnapshot(filePath), filePath);
}

LoadOutcome PathRegistry::LoadFromText(const std::string& text, const std::string& filePath) {
  RegistryLists lists;
  std::string report;
  // `report` is filled by the parser and is only printed for unparsable text.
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
    case RegistryTextOutcome::kNull:
      // Only the byte order mark flag is taken from the file; every list keeps what the registry
      // held.
      byteOrderMark_ = lists.byteOrderMark;
      return LoadOutcome::kLoaded;
    case RegistryTextOutcome::kParsed: break;
  }
  // A list that is not an array is reported, but the load still succeeds and keeps that list as it
  // was.
  for (const std::string& name : lists.notArrays) {
    os::WriteStandardError(os::Format("VR Path Registry node %s is not an array\n", name.c_str()));
  }
  // A missing list (or one that is no array) leaves what the registry held.
  for (size_t i = 0; i < kListCount; ++i) {
    TakeList(lists_[i], lists.of[i]);
  }
  // Remembered so that ToText writes the byte order mark back only if the file had one.
  byteOrderMark_ = lists.byteOrderMark;
  return LoadOutcome::kLoaded;
}

std::string PathRegistry::ToText() const {
  Json::Value root(Json::objectValue);
  // The version and id members are always written, whatever the loaded file held.
  root[kVersionMember] = Json::Value(1);
  root[kJsonIdMember] = Json::Value("waymark");
  for (size_t i = 0; i < kListCount; ++i) {
    WritePathList(lists_[i], root, kRegistryLists[i].member);
  }
  Json::StyledWriter writer;
  return (byteOrderMark_ ? kByteOrderMark : "") + writer.write(root);
}

// No path gives false without a message, unlike LoadWithOutcome.
bool PathRegistry::Save() const {
  const std::string filePath = RegistryFilePath();
  if (filePath.empty()) {
    return false;
  }
  return SaveTo(filePath);
}

// No lock and no check for changes: a concurrent writer's change can be overwritten, within the
// save's own wait of kSaveWaitMs.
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

std::string PathRegistry::CurrentRuntimePath() const { return FrontOrEmpty(lists_[kRuntimeList]); }
std::string PathRegistry::CurrentConfigPath() const { return FrontOrEmpty(lists_[kConfigList]); }
std::string PathRegistry::CurrentLogPath() const { return FrontOrEmpty(lists_[kLogList]); }

uint32_t PathRegistry::DriverCount() const {
  return static_cast<uint32_t>(lists_[kDriverList].size());
}

// An index past the end gives "" rather than failing.
std::string PathRegistry::DriverAt(uint32_t index) const {
  const std::vector<std::string>& drivers = lists_[kDriverList];
  return index < drivers.size() ? drivers[index] : std::string();
}

// Drivers keep insertion order; adding one already present changes nothing, unlike MakeCurrent,
// which moves it to the front.
void PathRegistry::AddDriver(const char* path) {
  std::vector<std::string>& drivers = lists_[kDriverList];
  const std::string entry = PathText(path);
  if (std::find(drivers.begin(), drivers.end(), entry) == drivers.end()) {
    drivers.push_back(entry);
  }
}

// Only the first equal entry is removed.
void PathRegistry::RemoveDriver(const char* path) {
  std::vector<std::string>& drivers = lists_[kDriverList];
  const auto found = std::find(drivers.begin(), drivers.end(), PathText(path));
  if (found != drivers.end()) {
    drivers.erase(found);
  }
}

void PathRegistry::SetCurrentRuntimePath(const char* path) {
  MakeCurrent(lists_[kRuntimeList], path);
}
void PathRegistry::SetCurrentConfigPath(const char* path) {
  MakeCurrent(lists_[kConfigList], path);
}
void PathRegistry::SetCurrentLogPath(const char* path) { MakeCurrent(lists_[kLogList], path); }

// Stops at the first invalid entry; *member is that list's member name and *position counts from
// 1, so the third entry of a list gives 3.
bool PathRegistry::EntriesAreUtf8(std::string* member, uint32_t* position) const {
  for (size_t list = 0; list < kListCount; ++list) {
    for (size_t i = 0; i < lists_[list].size(); ++i) {
      if (!os::IsValidUtf8(lists_[list][i])) {
        *member = kRegistryLists[list].member;
        *position = static_cast<uint32_t>(i + 1);
        return false;
      }
    }
  }
  return true;
}

}  // namespace waymark
