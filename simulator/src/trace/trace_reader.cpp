#include "trace/trace_reader.h"

#include <cstdio>

#include "file_open.h"
#include "qiro_trace_format.h"

namespace sim {

bool ParseTrace(const std::vector<unsigned char>& bytes, std::vector<TraceRecord>* records,
                std::string* error) {
  records->clear();
  uint32_t version = 0;
  uint32_t frameSize = 0;
  switch (qiro_standin::CheckHeader(bytes.data(), bytes.size(), &version, &frameSize)) {
    case qiro_standin::HeaderCheck::kNotATrace:
      *error = "not a trace file (no QIROTRCE header)";
      return false;
    case qiro_standin::HeaderCheck::kOtherVersion:
      *error = "trace version " + std::to_string(version) + " with " + std::to_string(frameSize) +
               "-byte frames; this program reads version 1 with 380-byte frames";
      return false;
    case qiro_standin::HeaderCheck::kOk: break;
  }
  const size_t count = (bytes.size() - kQiroTraceHeaderSize) / kQiroTraceRecordSize;
  records->resize(count);
  uint64_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* record = bytes.data() + kQiroTraceHeaderSize + i * kQiroTraceRecordSize;
    uint64_t time = qiro_standin::ReadRecord(record, &(*records)[i].frame);
    if (time < previous) {
      time = previous;
    }
    previous = time;
    (*records)[i].timeMicroseconds = time;
  }
  return true;
}

bool ReadTrace(const std::string& path, std::vector<TraceRecord>* records, std::string* error) {
  std::FILE* file = os::OpenFile(path, "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    *error = "cannot read " + path;
    return false;
  }
  if (!ParseTrace(bytes, records, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace sim
