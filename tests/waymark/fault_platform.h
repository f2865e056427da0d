// The two things the fault-injection seam (faulty_file_system.cpp) needs
// from the system beyond waymark's own layer, one file per platform.
#pragma once

#include <cstdio>
#include <string>

namespace faults {

// Opens `path` (waymark's form: backslash separators) for writing in text
// mode, letting others read it meanwhile.
std::FILE* OpenForWritingSharedReading(const std::string& path);

// Ends this process at once with `code`, as a crash or a kill would: no
// clean-up, no handler, nothing flushed.
[[noreturn]] void EndAbruptly(unsigned code);

}  // namespace faults
