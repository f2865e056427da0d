// The fault-injection seam in front of waymark's file-system layer (test
// build only): conditions that cannot be produced for real under wine as
// root (root ignores permissions; no disk fills on demand).
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// Steps of a save that another program can refuse for a moment (kRead: the
// registry's open for reading, as by a program that shares it with nobody).
enum class Step { kOpen, kMove, kRemove, kRead };
constexpr int kForGood = -1;

// The step (on any file) is refused as busy, as when another program has the
// file open, `times` times (kForGood: every time), and then handed to the
// real layer. Armed until Reset().
void RefuseAsBusy(Step step, int times);

// How often the step was asked for since the last Reset().
int Attempts(Step step);

// The pauses between attempts: instead of waiting, each is added to *pauses,
// and `atPause` (if given) runs in its place. Until Reset().
void RecordPauses(std::vector<unsigned>* pauses, std::function<void()> atPause = nullptr);

// Another writer, one that takes no claim: `atRead` runs before each file
// is opened for reading, with the number of that read since this call (1
// for the first). Until Reset().
void BeforeEachRead(std::function<void(int read)> atRead);

// Everything back to the real layer, counts to zero.
void Reset();

// Not a fault: while `seen` is set, each commit to disk first reads the file
// being committed, by its name, into *seen (files opened for writing then
// share reading, which the real layer does not, so that this read works).
void WatchCommits(std::string* seen);

}  // namespace faults
