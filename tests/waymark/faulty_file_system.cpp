// fs_detail as waymark's registry code calls it: the real layer (fs_system),
// with the fault that the test armed.
#include <windows.h>

#include <share.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "fault_injection.h"
#include "file_system.h"
#include "path_utils.h"
#include "utf.h"

namespace faults {
namespace {
std::atomic<Fault> g_fault{Fault::kNone};
std::atomic<std::string*> g_commits{nullptr};
std::string g_writing;  // the file last opened for writing while watching
}  // namespace
void Inject(Fault fault) { g_fault.store(fault); }
void WatchCommits(std::string* seen) { g_commits.store(seen); }
}  // namespace faults

namespace waymark {
namespace fs_detail {

using faults::Fault;

std::FILE* OpenSharedForReading(const std::string& path) {
  return fs_system::OpenSharedForReading(path);
}

std::FILE* OpenTextForWriting(const std::string& path) {
  const Fault fault = faults::g_fault.load();
  if (fault == Fault::kOpenFails) {
    return nullptr;
  }
  std::FILE* file = nullptr;
  if (faults::g_commits.load() != nullptr) {
    faults::g_writing = path;
    const std::u16string wide = os::Utf8ToUtf16(path.c_str());
    file = _wfsopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"w", _SH_DENYWR);
  } else {
    file = fs_system::OpenTextForWriting(path);
  }
  if (file != nullptr && fault == Fault::kWriteFails) {
    // The file now exists (as a full disk leaves it); the stream handed back
    // cannot write, so every write reports failure.
    std::fclose(file);
    file = std::fopen(path.c_str(), "r");
  }
  return file;
}

bool FlushToDisk(std::FILE* file) {
  if (std::string* seen = faults::g_commits.load()) {
    // What the disk is asked to keep: the bytes that reached the file so far.
    seen->clear();
    if (std::FILE* reader = fs_system::OpenSharedForReading(faults::g_writing)) {
      char buffer[4096];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, reader)) > 0;) {
        seen->append(buffer, got);
      }
      std::fclose(reader);
    }
  }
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

bool MoveReplacing(const std::string& from, const std::string& to) {
  if (faults::g_fault.load() == Fault::kMoveFails) {
    return false;
  }
  if (faults::g_fault.load() == Fault::kCrashBeforeMove) {
    // As a crash or a kill would: no clean-up, no handler, nothing flushed.
    TerminateProcess(GetCurrentProcess(), faults::kCrashExitCode);
  }
  return fs_system::MoveReplacing(from, to);
}

bool RemoveFile(const std::string& path) { return fs_system::RemoveFile(path); }
unsigned long CurrentProcessId() { return fs_system::CurrentProcessId(); }

}  // namespace fs_detail
}  // namespace waymark
