// The fault-injection seam in front of waymark's file-system layer (test
// build only): conditions that cannot be produced for real under wine as
// root (root ignores permissions; no disk fills on demand).
#pragma once

#include <string>

namespace faults {

enum class Fault {
  kNone,
  kOpenFails,        // creating a file for writing is refused (a read-only folder)
  kWriteFails,       // the file is created, then every write to it fails (a full disk)
  kFlushFails,       // the text is written, the flush to disk fails (a full disk at flush)
  kMoveFails,        // the replace step fails
  kCrashBeforeMove,  // the process ends abruptly where the replace would start
};

// Exit code of the process ended by kCrashBeforeMove.
constexpr unsigned kCrashExitCode = 70;

// Armed until set back to kNone; applies to every file opened for writing.
void Inject(Fault fault);

// Not a fault: while `seen` is set, each commit to disk first reads the file
// being committed, by its name, into *seen (files opened for writing then
// share reading, which the real layer does not, so that this read works).
void WatchCommits(std::string* seen);

}  // namespace faults
