// Reading a trace file for replay (format in qiro_trace.h): the whole file
// at once, so that a replay's pace does not depend on the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qiro_runtime.h"

namespace sim {

struct TraceRecord {
  uint64_t timeMicroseconds = 0;  // from the first record
  TrackingFrame frame{};
};

// Parses the bytes of a trace file. False with `error` set for a wrong
// header. A record cut short at the end is dropped; times that run backwards
// are raised to their predecessor's, as the stand-in's own replay does.
bool ParseTrace(const std::vector<unsigned char>& bytes, std::vector<TraceRecord>* records,
                std::string* error);

// Reads and parses the file.
bool ReadTrace(const std::string& path, std::vector<TraceRecord>* records, std::string* error);

}  // namespace sim
