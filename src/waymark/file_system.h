// The narrow system layer under path_utils: one implementation per platform
// (file_system_windows.cpp, file_system_posix.cpp), in namespace fs_system.
// Paths are UTF-8 with backslash separators.
//
// waymark's own code calls the layer as fs_detail, a seam that
// file_system_seam.cpp forwards to fs_system; a test links its own
// fs_detail in front of the real layer instead (the waymark_registry and
// waymark_system targets, without waymark_system_seam).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace waymark {

// How a step on a file ended. kBusy: refused because another program has the
// file open (on Windows ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION or
// ERROR_LOCK_VIOLATION), as a virus scanner, the search indexer or a backup
// tool has a file that was just written, for a moment: trying again may help.
enum class FileStep { kDone, kBusy, kFailed };

// An open claim on a registry (see TakeClaim); kNoClaim when none is held.
using ClaimToken = long long;
constexpr ClaimToken kNoClaim = -1;

// What keeps a claim from ever being taken (TakeClaim's kFailed), so that
// the user is told what it is instead of waiting for a holder that is not
// there.
enum class ClaimObstacle {
  kUnknown,         // refused for a reason the system does not tell apart
  kFolder,          // a folder has the lock file's name
  kNotAFile,        // a pipe, a device or anything else that is no file
  kNoAccess,        // a file this user may not open for writing
  kBrokenLink,      // a symbolic link that leads nowhere
  kLinkLoop,        // a symbolic link that leads in a loop
  kFolderReadOnly,  // the folder refuses new files (no rights, read-only medium)
};

namespace fs_system {

// Opens for reading raw bytes, sharing the file with everybody. On failure
// *step (if given) says kBusy (another program has it open and shares it
// with nobody) or kFailed.
std::FILE* OpenSharedForReading(const std::string& path, FileStep* step);

// Opens in text mode "w" through the runtime's secure open (shares the file
// with nobody while it is open). On failure *step (if given) says kBusy or
// kFailed.
std::FILE* OpenTextForWriting(const std::string& path, FileStep* step);

// Pushes everything written so far to the disk.
bool FlushToDisk(std::FILE* file);

// True when the status query succeeds and reports a folder.
bool StatIsDirectory(const std::string& path);

// True when the status query succeeds; then *isFile tells a regular file and
// *size its size in bytes.
bool StatEntry(const std::string& path, bool* isFile, long long* size);

// One folder; *alreadyExists tells why a failure happened.
bool CreateOneDirectory(const std::string& path, bool* alreadyExists);

// Moves `from` onto `to`, replacing `to`, in one step, written through.
FileStep MoveReplacing(const std::string& from, const std::string& to);

FileStep RemoveFile(const std::string& path);

// The names of the regular files in a folder; false when it cannot be listed.
bool ListFiles(const std::string& folder, std::vector<std::string>* names);

// The file that `path` leads to, symbolic links followed, or "" when
// nothing is there (or the system cannot say).
std::string FinalPath(const std::string& path);

// Takes the exclusive claim on `lockPath`: opens it, creating it when it is
// missing, so that no other process can open it until the claim is let go,
// and so that the system lets it go and removes the file when this process
// ends, however it ends. A file left behind without an owner (a power cut)
// is simply taken. kBusy while another process holds it; kFailed, with
// *obstacle saying why, when nothing but the user can clear the way.
FileStep TakeClaim(const std::string& lockPath, ClaimToken* token, ClaimObstacle* obstacle);

// Lets the claim go and removes its file.
void ReleaseClaim(const std::string& lockPath, ClaimToken token);

}  // namespace fs_system

// The same calls as waymark's code makes them (see above), and three that
// file_system_seam.cpp hands to the thread service (src/os/threads.h) rather
// than to fs_system, here so that a test sees the claim's pauses:
// CurrentProcessId, ProcessMayRun (false only when no process with this id
// runs) and Pause (waits this long before trying a refused step again).
namespace fs_detail {
std::FILE* OpenSharedForReading(const std::string& path, FileStep* step);
std::FILE* OpenTextForWriting(const std::string& path, FileStep* step);
bool FlushToDisk(std::FILE* file);
bool StatIsDirectory(const std::string& path);
bool StatEntry(const std::string& path, bool* isFile, long long* size);
bool CreateOneDirectory(const std::string& path, bool* alreadyExists);
FileStep MoveReplacing(const std::string& from, const std::string& to);
FileStep RemoveFile(const std::string& path);
bool ListFiles(const std::string& folder, std::vector<std::string>* names);
unsigned long CurrentProcessId();
bool ProcessMayRun(unsigned long id);
void Pause(unsigned milliseconds);
std::string FinalPath(const std::string& path);
FileStep TakeClaim(const std::string& lockPath, ClaimToken* token, ClaimObstacle* obstacle);
void ReleaseClaim(const std::string& lockPath, ClaimToken token);
}  // namespace fs_detail

}  // namespace waymark
