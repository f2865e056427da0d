// fs_detail as waymark's registry code calls it: the real layer (fs_system),
// with the fault that the test armed.
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fault_injection.h"
#include "fault_platform.h"
#include "file_system.h"
#include "threads.h"

namespace faults {
namespace {
// The armed fault is loaded afresh by each wrapped call, so an Inject made while the code runs
// takes effect at the next call.
std::atomic<Fault> g_fault{Fault::kNone};
// When non-null, OpenTextForWriting opens with read sharing, and FlushToDisk copies the bytes
// written so far into the string this points to.
std::atomic<std::string*> g_commits{nullptr};
std::string g_writing;  // the file last opened for writing while watching
// Per Step: refusals still to come (kForGood: no end), attempts seen.
int g_busy[4] = {0, 0, 0, 0};
int g_attempts[4] = {0, 0, 0, 0};
// When non-null, Pause no longer sleeps: it appends the requested wait here and then runs
// g_atPause.
std::vector<unsigned>* g_pauses = nullptr;
std::function<void()> g_atPause;
std::function<void(int)> g_atRead;
int g_reads = 0;

// Counts an attempt at the step; true when it is to be refused as busy.
bool RefusedAsBusy(Step step) {
  // Step serves as an index into the four-slot arrays, so its values must lie in 0..3.
  const int i = static_cast<int>(step);
  ++g_attempts[i];
  if (g_busy[i] == 0) {
    return false;
  }
  // A negative count refuses for good because it is never decremented. A positive one counts down:
  // times=2 refuses the first two attempts, and the third passes.
  if (g_busy[i] > 0) {
    --g_busy[i];
  }
  return true;
}
}  // namespace
void Inject(Fault fault) { g_fault.store(fault); }
void WatchCommits(std::string* seen) { g_commits.store(seen); }
void RefuseAsBusy(Step step, int times) { g_busy[static_cast<int>(step)] = times; }
int Attempts(Step step) { return g_attempts[static_cast<int>(step)]; }
void RecordPauses(std::vector<unsigned>* pauses, std::function<void()> atPause) {
  g_pauses = pauses;
  g_atPause = std::move(atPause);
}
void BeforeEachRead(std::function<void(int read)> atRead) {
  g_atRead = std::move(atRead);
  // Restarts the count so that the hook receives 1 for the first read after this call.
  g_reads = 0;
}
// Every hook and counter set by Inject, WatchCommits, RefuseAsBusy, RecordPauses and
// BeforeEachRead stays in effect until this runs.
void Reset() {
  g_atRead = nullptr;
  g_reads = 0;
  g_fault.store(Fault::kNone);
  g_commits.store(nullptr);
  for (int i = 0; i < 4; ++i) {
    g_busy[i] = 0;
    g_attempts[i] = 0;
  }
  g_pauses = nullptr;
  g_atPause = nullptr;
}
}  // namespace faults

namespace waymark {
namespace fs_detail {

using faults::Fault;
using faults::Step;

std::FILE* OpenSharedForReading(const std::string& path, FileStep* step) {
  // The read is counted and the hook runs before the busy check, so refused attempts are numbered
  // too.
  ++faults::g_reads;
  if (faults::g_atRead) {
    faults::g_atRead(faults::g_reads);
  }
  if (faults::RefusedAsBusy(Step::kRead)) {
    if (step != nullptr) {
      *step = FileStep::kBusy;
    }
    return nullptr;
  }
  return fs_system::OpenSharedForReading(path, step);
}

std::FILE* OpenTextForWriting(const std::string& path, FileStep* step) {
  // Lets the rest of the function write *step without null checks, even when the caller asked for
  // no result.
  FileStep unasked;
  if (step == nullptr) {
    step = &unasked;
  }
  const Fault fault = faults::g_fault.load();
  // A busy refusal takes precedence over an armed kOpenFails, and the attempt is counted either
  // way.
  if (faults::RefusedAsBusy(Step::kOpen)) {
    *step = FileStep::kBusy;
    return nullptr;
  }
  if (fault == Fault::kOpenFails) {
    *step = FileStep::kFailed;
    return nullptr;
  }
  std::FILE* file = nullptr;
  // While commits are watched, the file is opened so that others may read it, which lets
  // FlushToDisk reopen g_writing and read back what was written.
  if (faults::g_commits.load() != nullptr) {
    faults::g_writing = path;
    file = faults::OpenForWritingSharedReading(path);
    *step = file != nullptr ? FileStep::kDone : FileStep::kFailed;
  } else {
    file = fs_system::OpenTextForWriting(path, step);
  }
  if (file != nullptr && fault == Fault::kWriteFails) {
    // The file now exists (as a full disk leaves it); the stream handed back
    // cannot write, so every write reports failure.
    std::fclose(file);
    file = fs_system::OpenSharedForReading(path, nullptr);
  }
  return file;
}

bool FlushToDisk(std::FILE* file) {
  // The copy is taken before the kFlushFails check, so a flush made to fail still records what it
  // was asked to keep.
  if (std::string* seen = faults::g_commits.load()) {
    // What the disk is asked to keep: the bytes that reached the file so far.
    seen->clear();
    // If the file cannot be reopened, seen stays empty.
    if (std::FILE* reader = fs_system::OpenSharedForReading(faults::g_writing, nullptr)) {
      char buffer[4096];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, reader)) > 0;) {
        seen->append(buffer, got);
      }
      std::fclose(reader);
    }
  }
  // When failing, the real flush is skipped entirely.
  if (faults::g_fault.load() == Fault::kFlushFails) {
    return false;
  }
  return fs_system::FlushToDisk(file);
}

bool StatIsDirectory(const std::string& path) { return fs_system::StatIsDirectory(path); }
bool StatEntry(const std::string& path, bool* isFile, long long* size) {
  return fs_system::StatEntry(path, isFile, size);
}
bool CreateOneDirectory(const std::string& path, bool* alreadyExists) {
  return fs_system::CreateOneDirectory(path, alreadyExists);
}

FileStep MoveReplacing(const std::string& from, const std::string& to) {
  // The checks run in order: busy, then kMoveFails, then kCrashBeforeMove. The crash ends the
  // process before the real move, so the source file is still there and the target is untouched.
  if (faults::RefusedAsBusy(Step::kMove)) {
    return FileStep::kBusy;
  }
  if (faults::g_fault.load() == Fault::kMoveFails) {
    return FileStep::kFailed;
  }
  if (faults::g_fault.load() == Fault::kCrashBeforeMove) {
    faults::EndAbruptly(faults::kCrashExitCode);
  }
  return fs_system::MoveReplacing(from, to);
}

FileStep RemoveFile(const std::string& path) {
  if (faults::RefusedAsBusy(Step::kRemove)) {
    return FileStep::kBusy;
  }
  return fs_system::RemoveFile(path);
}
bool ListFiles(const std::string& folder, std::vector<std::string>* names) {
  return fs_system::ListFiles(folder, names);
}
unsigned long CurrentProcessId() { return os::CurrentProcessId(); }
bool ProcessMayRun(unsigned long id) { return os::ProcessMayRun(id); }

// Without RecordPauses the wait is real. With it, the wait is only recorded, and the callback can
// change state between retries, so the test never sleeps.
void Pause(unsigned milliseconds) {
  if (faults::g_pauses == nullptr) {
    os::PauseMilliseconds(milliseconds);
    return;
  }
  faults::g_pauses->push_back(milliseconds);
  if (faults::g_atPause) {
    faults::g_atPause();
  }
}

std::string FinalPath(const std::string& path) { return fs_system::FinalPath(path); }
FileStep TakeClaim(const std::string& lockPath, ClaimToken* token, ClaimObstacle* obstacle) {
  return fs_system::TakeClaim(lockPath, token, obstacle);
}
void ReleaseClaim(const std::string& lockPath, ClaimToken token) {
  fs_system::ReleaseClaim(lockPath, token);
}

}  // namespace fs_detail
}  // namespace waymark
