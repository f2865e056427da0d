// Whole-file reading and writing and folder creation, on top of the narrow
// system layer in file_system_*.cpp.
#include "file_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "file_system.h"
#include "path_utils.h"

namespace waymark {

bool IsDirectory(const std::string& path) {
  std::string normalized = NormalizeSeparators(path, PathSeparator());
  if (normalized.empty()) {
    return false;
  }
  if (normalized.back() == PathSeparator()) {
    normalized.pop_back();
  }
  return fs_detail::StatIsDirectory(normalized);
}

std::unique_ptr<char[]> ReadFileBytes(const std::string& path, int32_t* size, bool* held) {
  FileStep step = FileStep::kFailed;
  std::FILE* file = fs_detail::OpenSharedForReading(path, &step);
  if (held != nullptr) {
    *held = step == FileStep::kBusy;
  }
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<char[]> bytes;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    length = std::ftell(file);
  }
  // The registry is small; anything that does not fit the signed 32-bit
  // count is refused rather than truncated.
  if (length > 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes.reset(new (std::nothrow) char[static_cast<size_t>(length)]);
    if (bytes != nullptr && std::fread(bytes.get(), static_cast<size_t>(length), 1, file) != 1) {
      bytes.reset();
    }
  }
  std::fclose(file);
  if (bytes != nullptr && size != nullptr) {
    *size = static_cast<int32_t>(length);
  }
  return bytes;
}

std::string TextFromBytes(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A LF whose predecessor in the file is a CR takes that CR's place.
    if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') {
      text.back() = '\n';
    } else {
      text.push_back(bytes[i]);
    }
  }
  return text;
}

std::string ReadTextFile(const std::string& path) {
  int32_t size = 0;
  const std::unique_ptr<char[]> bytes = ReadFileBytes(path, &size);
  return bytes != nullptr ? TextFromBytes(std::string(bytes.get(), static_cast<size_t>(size)))
                          : std::string();
}

FileSnapshot TakeSnapshot(const std::string& path) {
  FileSnapshot snapshot;
  int32_t size = 0;
  const std::unique_ptr<char[]> bytes = ReadFileBytes(path, &size, &snapshot.held);
  if (bytes != nullptr) {
    snapshot.bytes.assign(bytes.get(), static_cast<size_t>(size));
  }
  snapshot.entry = QueryPathEntry(path);
  return snapshot;
}

bool WriteTextFile(const std::string& path, const char* text) {
  std::FILE* file = fs_detail::OpenTextForWriting(path, nullptr);
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fputs(text != nullptr ? text : "", file) >= 0;
  std::fclose(file);
  return written;
}

bool WaitBudget::Pause(unsigned* next, unsigned longestMs) {
  if (spentMs_ >= totalMs_) {
    return false;
  }
  const unsigned pause = std::min(*next, totalMs_ - spentMs_);
  fs_detail::Pause(pause);
  spentMs_ += pause;
  *next = std::min(*next * 2, longestMs);
  return true;
}

namespace {

// Steps that another program refuses for a moment (FileStep::kBusy) are
// tried again after pauses that double from 10 ms up to 1280 ms, as long
// as the budget lasts (a save's own 2 s: 10, 20, 40, ... 640 and 730 ms,
// nine attempts). Why: a virus scanner, the search indexer or a backup tool
// opens a file that was just written for a few milliseconds, and the first
// retries get past it without anyone noticing; a program that holds the
// file for good costs the rest of the budget before the same failure as
// without retrying. Any other failure is final at once.
bool PausedAfter(FileStep step, unsigned* next, WaitBudget* budget) {
  return step == FileStep::kBusy && budget->Pause(next, kLongestBusyPauseMs);
}

// The temporary file of `path` that the process with this id writes.
std::string TemporaryFileOf(const std::string& path, unsigned long processId) {
  return path + "." + std::to_string(processId) + ".tmp";
}

// The id in "<file name>.<id>.tmp", written as TemporaryFileOf writes it; 0
// for every other name.
unsigned long WriterOf(const std::string& name, const std::string& fileName) {
  const std::string prefix = fileName + ".";
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  const std::string digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  unsigned long long id = 0;
  for (char digit : digits) {
    id = id * 10 + static_cast<unsigned>(digit - '0');
  }
  if (id > 0xFFFFFFFFull || std::to_string(id) != digits) {
    return 0;  // not a process id, or not as we write one (leading zeros)
  }
  return static_cast<unsigned long>(id);
}

// Removes the temporary files beside `path` that edits left when their
// process ended before its replace (a crash, a kill, a power cut): those
// named as TemporaryFileOf names them whose process no longer runs. Any
// other file stays, and so does the file of a process that may still run
// (one that cannot be looked at counts as running). One attempt each: what
// cannot be removed now goes with a later edit.
void RemoveEndedWritersFiles(const std::string& path) {
  const size_t cut = path.rfind(PathSeparator());
  if (cut == std::string::npos) {
    return;
  }
  const std::string folder = path.substr(0, cut);
  const std::string fileName = path.substr(cut + 1);
  std::vector<std::string> names;
  if (!fs_detail::ListFiles(folder, &names)) {
    return;
  }
  const unsigned long self = fs_detail::CurrentProcessId();
  for (const std::string& name : names) {
    const unsigned long writer = WriterOf(name, fileName);
    if (writer != 0 && writer != self && !fs_detail::ProcessMayRun(writer)) {
      fs_detail::RemoveFile(folder + PathSeparator() + name);
    }
  }
}

}  // namespace

bool ReplaceTextFile(const std::string& path, const char* text) {
  WaitBudget budget(kSaveWaitMs);
  return ReplaceTextFileIfUnchanged(path, text, nullptr, &budget) == ReplaceOutcome::kReplaced;
}

ReplaceOutcome ReplaceTextFileIfUnchanged(const std::string& path, const char* text,
                                          const std::function<bool()>& unchanged,
                                          WaitBudget* budget) {
  // Beside the target, so that the move stays on one volume; the process id
  // keeps two concurrent writers apart.
  const std::string temporary = TemporaryFileOf(path, fs_detail::CurrentProcessId());
  unsigned next = kFirstPauseMs;
  FileStep step = FileStep::kFailed;
  std::FILE* file = nullptr;
  while ((file = fs_detail::OpenTextForWriting(temporary, &step)) == nullptr &&
         PausedAfter(step, &next, budget)) {
  }
  if (file == nullptr) {
    return step == FileStep::kBusy ? ReplaceOutcome::kHeld : ReplaceOutcome::kFailed;
  }
  // Unlike WriteTextFile, every step counts here: a full disk may only show
  // when the buffer is flushed or the file closed.
  bool ok = std::fputs(text != nullptr ? text : "", file) >= 0;
  ok = std::fflush(file) == 0 && ok;
  ok = fs_detail::FlushToDisk(file) && ok;
  ok = std::fclose(file) == 0 && ok;
  step = FileStep::kFailed;
  bool changed = false;
  if (ok) {
    // Checked as late as can be, and again after each pause: the smaller the
    // gap to the replace, the less another writer can slip into it.
    while (!(changed = unchanged && !unchanged()) &&
           (step = fs_detail::MoveReplacing(temporary, path)) != FileStep::kDone &&
           PausedAfter(step, &next, budget)) {
    }
  }
  if (step != FileStep::kDone) {
    // A budget of its own, so that no temporary file is left behind even
    // when the replace used up the caller's.
    WaitBudget removal(kSaveWaitMs);
    unsigned removalNext = kFirstPauseMs;
    while (PausedAfter(fs_detail::RemoveFile(temporary), &removalNext, &removal)) {
    }
    return changed                   ? ReplaceOutcome::kChanged
           : step == FileStep::kBusy ? ReplaceOutcome::kHeld
                                     : ReplaceOutcome::kFailed;
  }
  RemoveEndedWritersFiles(path);
  return ReplaceOutcome::kReplaced;
}

PathEntry QueryPathEntry(const std::string& path) {
  bool isFile = false;
  long long size = 0;
  if (!fs_detail::StatEntry(path, &isFile, &size)) {
    return PathEntry::kNone;
  }
  if (!isFile) {
    return PathEntry::kOther;
  }
  return size == 0 ? PathEntry::kEmptyFile : PathEntry::kNonEmptyFile;
}

bool MakeDirectory(const char* path) {
  bool alreadyExists = false;
  return fs_detail::CreateOneDirectory(path != nullptr ? path : "", &alreadyExists) ||
         alreadyExists;
}

bool CreateDirectories(const char* path) {
  const std::string whole = path != nullptr ? path : "";
  if (IsDirectory(whole)) {
    return true;
  }
  const char sep = PathSeparator();
  // Backward pass: the rightmost existing ancestor folder.
  size_t start = 0;
  for (size_t i = whole.size(); i-- > 1;) {
    if (whole[i] == sep && IsDirectory(whole.substr(0, i))) {
      start = i + 1;
      break;
    }
  }
  // Forward pass: create each missing ancestor; a failure shows in the final
  // step.
  for (size_t i = start; i < whole.size(); ++i) {
    if (whole[i] == sep) {
      bool alreadyExists = false;
      fs_detail::CreateOneDirectory(whole.substr(0, i), &alreadyExists);
    }
  }
  return MakeDirectory(whole.c_str());
}

}  // namespace waymark
