// The VR runtime's path registry: four ordered lists of folders, kept in the
// JSON file "ambryxpaths.vrpath" in the folder "ambryx" of the user's local
// application-data folder.
//
// Error contract of the registry layer: a load or save that fails prints
// what went wrong on standard error itself (waymark's messages, by design)
// and answers a LoadOutcome or false; it never ends the program, and a failed
// save leaves the file as it was. The commands (commands.h) turn the answer
// into the exit status and a line on standard output.
//
// Editing the registry: EditRegistry / EditRegistryFile
// -----------------------------------------------------
// Every edit goes through EditRegistryFile (EditRegistry: the user's file);
// nothing else writes the registry for an edit. It follows symbolic links
// (the file at the end is read, claimed and replaced; a link that leads
// nowhere is taken as the file), creates the registry's folder if missing,
// and then works under one RegistryLock (registry_lock.h: hold, commit,
// rollback, one budget of pauses for the whole edit):
//
//   Hold     the claim; kClaimHeld when another edit keeps it past the
//            budget (nothing read, nothing written), kLockBlocked when the
//            lock file can never be taken (a folder or a pipe in its place,
//            a file that cannot be opened, a broken link, a folder that
//            refuses new files), told with what it is.
//   Read     the file and keep its bytes; parse them as Load does (the same
//            messages). Unreadable, unparsable, no object, or an entry of a
//            list that is not UTF-8 (named by member and position):
//            kUnusable, the file byte for byte. Refused because another
//            program holds it: read again within the budget, then kReadHeld.
//   Edit     the fresh document.
//   Commit   the new text through a temporary file, replaced in one step
//            only if the file still holds the bytes read. Changed by a
//            writer that takes no claim (the VR runtime, an editor): read
//            and edit again, at most kEditAttempts times in all, then
//            kKeptChanging (the file as that writer left it). Held for a
//            moment by another program: tried again within the budget, then
//            kWriteHeld; any other failure kNotWritten. No temporary file
//            stays behind.
//   Rollback on every way out: the claim is let go.
//
// Each failure prints its one message on standard error here; the command
// prints its line on standard output and turns the outcome into its exit
// status (commands.h). A claim that cannot be taken, like a folder that
// cannot be created, is no write: the file is still read, so that what
// Load would report comes first.
//
// What this cannot promise: a writer that takes no claim and changes the
// file between the last check and the replace (the gap of one system call)
// still loses its change, and a writer that holds its text in memory and
// writes it back later undoes ours.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "registry_text.h"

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

// How an edit ended (see the sequence above).
enum class EditOutcome {
  kSaved,         // edited and written
  kUnusable,      // the file was there but could not be taken in: left alone
  kNotWritten,    // the write failed: the file as it was
  kClaimHeld,     // another edit held the claim past the budget: left alone
  kLockBlocked,   // the lock file can never be taken as things are: left alone
  kReadHeld,      // another program would not let it be read: left alone
  kWriteHeld,     // another program held it past the budget: the file as it was
  kKeptChanging,  // another writer changed the file on every attempt
};

// Reads, edits and replace checks of one edit, the first included.
constexpr int kEditAttempts = 5;

class PathRegistry;

// The whole edit of the registry file at `filePath`: `edit` is applied to
// the document as read under the claim (again on each attempt).
EditOutcome EditRegistryFile(const std::string& filePath,
                             const std::function<void(PathRegistry&)>& edit);
// The same on RegistryFilePath(); with no file name, "Unable to determine
// VR Path Registry filename" and kNotWritten.
EditOutcome EditRegistry(const std::function<void(PathRegistry&)>& edit);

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

  // False when an entry of a list is not well-formed UTF-8 (the writer
  // would garble it); then *member names its list and *position its place
  // in it, counted from 1.
  bool EntriesAreUtf8(std::string* member, uint32_t* position) const;

 private:
  // Indexed by RegistryList (registry_text.h).
  std::array<std::vector<std::string>, kListCount> lists_;
  // The file began with a byte-order mark: written back with one.
  bool byteOrderMark_ = false;
};

}  // namespace waymark
