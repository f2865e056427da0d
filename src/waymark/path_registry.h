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
// Every edit goes through EditRegistryFile (EditRegistry: the user's file),
// which runs this sequence; nothing else writes the registry for an edit.
//
//   1. Follow symbolic links: the file at the end is the one read, claimed
//      and replaced (the link itself stays). A link that leads nowhere is
//      taken as the file (an edit then puts a file in its place).
//   2. Create the registry's folder if missing.
//   3. Take the claim: the file "<registry>.lock" beside it, opened shared
//      with nobody and removed when closed (TakeClaim in file_system.h);
//      the system closes it when the process ends, so a crash or a kill
//      never leaves a claim behind, and a lock file left by a power cut is
//      simply taken. While another waymark edit holds it: pauses of 10 ms,
//      doubling up to 200 ms, at most kClaimWaitMs of pauses in all; then
//      kClaimHeld, nothing read, nothing written.
//   4. Read the file and keep its bytes; parse them as Load does (the same
//      messages). Unreadable, unparsable, no object, or an entry of a list
//      that is not UTF-8 (named by member and position): kUnusable, and the
//      file stays byte for byte.
//   5. Apply the edit to the fresh document.
//   6. Write the new text to "<registry>.<process id>.tmp" and flush it to
//      disk; right before the replace read the file again: if a writer that
//      takes no claim (the VR runtime, an editor) changed it meanwhile, drop
//      the temporary file and go back to 4 with what that writer left, at
//      most kEditAttempts times in all; then kKeptChanging, the file as that
//      writer left it. Otherwise replace the file in one step
//      (ReplaceTextFileIfUnchanged in file_utils.h, which tries again while
//      another program holds the file for a moment, checking before each
//      attempt). A failed write: kNotWritten, the file as it was, no
//      temporary file.
//   7. Let the claim go (on every path from 3 on).
//
// Each failure prints its one message on standard error here; the command
// prints its line on standard output and turns the outcome into -1. A
// claim that cannot be made for any reason but another's hold (a folder
// that cannot hold files), like a folder that cannot be created, is no
// write: the file is still read, so that what Load would report comes
// first, and the edit ends as kUnusable or kNotWritten.
//
// What this cannot promise: a writer that takes no claim and changes the
// file between the last check and the replace (the gap of one system call)
// still loses its change, and a writer that holds its text in memory and
// writes it back later undoes ours.
#pragma once

#include <cstdint>
#include <functional>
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

// How an edit ended (see the sequence above).
enum class EditOutcome {
  kSaved,         // edited and written
  kUnusable,      // the file was there but could not be taken in: left alone
  kNotWritten,    // the write failed: the file as it was
  kClaimHeld,     // another edit held the claim past kClaimWaitMs: left alone
  kKeptChanging,  // another writer changed the file on every attempt
};

// The bound on the pauses while another edit holds the claim: long enough
// for a queue of edits on a busy machine (each holds it for milliseconds).
constexpr unsigned kClaimWaitMs = 10000;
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
  std::vector<std::string> runtimePaths_;
  std::vector<std::string> logPaths_;
  std::vector<std::string> configPaths_;
  std::vector<std::string> driverPaths_;
};

}  // namespace waymark
