/*
 * Reads a whole trace file into memory and parses it in one pass: ReadTrace gathers the bytes, and
 * ParseTrace checks the magic, version and frame size, then copies each record's time and frame,
 * raising times that run backwards to their predecessor's.
 */
#include "trace_reader.h"

#include <cstdio>
#include <cstring>

#include "platform.h"
#include "qiro_trace.h"

namespace sim {
namespace {

uint64_t GetLittleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  // Bytes are least significant first: starting from the last, each step shifts in the next lower
  // one, so {0x01, 0x02} with count 2 gives 0x0201.
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool ParseTrace(const std::vector<unsigned char>& bytes, std::vector<TraceRecord>* records,
                std::string* error) {
  records->clear();
  if (bytes.size() < kQiroTraceHeaderSize ||
      std::memcmp(bytes.data(), kQiroTraceMagic, sizeof kQiroTraceMagic) != 0) {
    *error = "not a trace file (no QIROTRCE header)";
    return false;
  }
  const uint64_t version = GetLittleEndian(bytes.data() + 8, 4);
  const uint64_t frameSize = GetLittleEndian(bytes.data() + 12, 4);
  if (version != kQiroTraceVersion || frameSize != kQiroTraceFrameSize) {
    *error = "trace version " + std::to_string(version) + " with " + std::to_string(frameSize) +
             "-byte frames; this program reads version 1 with 380-byte frames";
    return false;
  }
  static_assert(sizeof(TrackingFrame) == kQiroTraceFrameSize, "trace frames are raw TrackingFrames");
  // Whole records only: a record cut short at the end is dropped by the division.
  const size_t count = (bytes.size() - kQiroTraceHeaderSize) / kQiroTraceRecordSize;
  records->resize(count);
  uint64_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* record = bytes.data() + kQiroTraceHeaderSize + i * kQiroTraceRecordSize;
    // Each record is an 8-byte time followed by the raw frame bytes.
    uint64_t time = GetLittleEndian(record, 8);
    if (time < previous) time = previous;
    previous = time;
    (*records)[i].timeMicroseconds = time;
    std::memcpy(&(*records)[i].frame, record + 8, kQiroTraceFrameSize);
  }
  return true;
}

bool ReadTrace(const std::string& path, std::vector<TraceRecord>* records, std::string* error) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    *error = "cannot read " + path;
    return false;
  }
  // Parse errors come without the file's name, so it is put in front.
  if (!ParseTrace(bytes, records, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace sim
