// The fault-injection seam in front of waymark's file-system layer (test
// build only): conditions that cannot be produced for real under wine as
// root (root ignores permissions; no disk fills on demand).
#pragma once

namespace faults {

enum class Fault {
  kNone,
  kOpenFails,   // creating a file for writing is refused (a read-only folder)
  kWriteFails,  // the file is created, then every write to it fails (a full disk)
  kFlushFails,  // the text is written, the flush to disk fails (a full disk at flush)
  kMoveFails,   // the replace step fails
};

// Armed until set back to kNone; applies to every file opened for writing.
void Inject(Fault fault);

}  // namespace faults
