// Whole files and folders for waymark, on top of the narrow system layer
// (file_system.h).
//
// Error contract of this layer: nothing is printed and nothing thrown. An
// operation answers false (or null, "", PathEntry::kNone) when the system
// refuses it, and a failed write leaves no partial file behind; the caller
// says what went wrong (path_registry.h prints its own messages).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace waymark {

// True when the path names an existing folder (one trailing separator is
// allowed).
bool IsDirectory(const std::string& path);

// The whole file, or null when it cannot be opened, is empty, cannot be read
// as one block or its memory cannot be had. The size is stored through
// `size` on success only; *held (if given) tells whether another program
// refused the open because it holds the file.
std::unique_ptr<char[]> ReadFileBytes(const std::string& path, int32_t* size = nullptr,
                                      bool* held = nullptr);

// The file's text with every CR LF turned into LF; "" when the file is
// missing, unreadable or empty.
std::string ReadTextFile(const std::string& path);

// `bytes` with every CR LF turned into LF (a lone CR stays).
std::string TextFromBytes(const std::string& bytes);

// Creates or empties the file and writes the text in the platform's text
// mode (CR LF line ends on Windows).
bool WriteTextFile(const std::string& path, const char* text);

// The pauses that one operation may spend waiting for files that another
// program holds, all its waits together: an edit has one (registry_lock.h),
// so that it ends within its bound whatever it meets on the way. Each kind
// of wait keeps its own series of pauses (Pause's *next).
class WaitBudget {
 public:
  explicit WaitBudget(unsigned totalMs) : totalMs_(totalMs) {}

  // Pauses *next ms (cut to what is left of the budget) and doubles *next
  // up to `longestMs`; false, without a pause, once the budget is spent.
  bool Pause(unsigned* next, unsigned longestMs);

  unsigned TotalMs() const { return totalMs_; }

 private:
  unsigned totalMs_;
  unsigned spentMs_ = 0;
};

// The first pause of every series.
constexpr unsigned kFirstPauseMs = 10;
// The longest pause while a file is held for a moment (FileStep::kBusy).
constexpr unsigned kLongestBusyPauseMs = 1280;
// What a save outside an edit (ReplaceTextFile) may wait in all.
constexpr unsigned kSaveWaitMs = 2000;

// Writes the text (same bytes as WriteTextFile) to a temporary file beside
// `path`, flushes it to disk and then puts it in place of `path` in one step,
// so that `path` holds either its old or its new content, never a part.
// The temporary file is removed on every failure. Steps that another program
// refuses for a moment are tried again within kSaveWaitMs.
bool ReplaceTextFile(const std::string& path, const char* text);

// kHeld: refused because another program held a file past the budget.
enum class ReplaceOutcome { kReplaced, kFailed, kHeld, kChanged };
// ReplaceTextFile, with the waits drawn on `budget`, but right before each
// attempt at the replace step it asks `unchanged` (if given) whether `path`
// still holds what the caller read; when it does not, the temporary file is
// removed and the answer is kChanged (the file as the other writer left it).
ReplaceOutcome ReplaceTextFileIfUnchanged(const std::string& path, const char* text,
                                          const std::function<bool()>& unchanged,
                                          WaitBudget* budget);

// What lies at a path, without opening it.
enum class PathEntry { kNone, kEmptyFile, kNonEmptyFile, kOther };
PathEntry QueryPathEntry(const std::string& path);

// What a file held when it was read: what lay at the path, and its bytes
// exactly as they are on disk ("" when it could not be read).
struct FileSnapshot {
  PathEntry entry = PathEntry::kNone;
  std::string bytes;
  bool held = false;  // another program refused the read: it holds the file
  bool operator==(const FileSnapshot& other) const {
    return entry == other.entry && bytes == other.bytes && held == other.held;
  }
  bool operator!=(const FileSnapshot& other) const { return !(*this == other); }
};
FileSnapshot TakeSnapshot(const std::string& path);

// Creates one folder; true also when the name already exists.
bool MakeDirectory(const char* path);

// Creates the folder and any missing parents (backslash-separated); the
// result is that of creating the full path last.
bool CreateDirectories(const char* path);

}  // namespace waymark
