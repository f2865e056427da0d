// Arbitrary bytes as a trace file into qiro_sim's streaming reader, handed
// over in pieces of sizes the input chooses (as a pipe hands them over):
// never a crash or out-of-bounds access, and the records read are those of a
// plain reading of the whole file: a header check, every whole 388-byte
// record after it, times raised to their predecessor's. The first input byte
// chooses the pieces, the second the reader's buffer (from a record's size
// up, so that records straddle its end), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trace/trace_reader.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "trace reading broken: %s\n", what);
    std::abort();
  }
}

uint64_t Little(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// The file read whole, by the layout alone. False for a wrong header.
bool Reference(const uint8_t* file, size_t size, std::vector<sim::TraceRecord>* records) {
  if (size < 16 || std::memcmp(file, "QIROTRCE", 8) != 0 || Little(file + 8, 4) != 1 ||
      Little(file + 12, 4) != 380) {
    return false;
  }
  uint64_t previous = 0;
  for (size_t at = 16; size - at >= 388; at += 388) {
    sim::TraceRecord record;
    uint64_t time = Little(file + at, 8);
    previous = time < previous ? previous : time;
    record.timeMicroseconds = previous;
    std::memcpy(&record.frame, file + at + 8, 380);
    records->push_back(record);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  // Pieces of 1 to 64 bytes, or whole buffers; grown by the step each time.
  const size_t first = (data[0] & 0x3f) + 1;
  const size_t step = data[0] & 0x40 ? 389 : 0;
  const bool whole = (data[0] & 0x80) != 0;
  const size_t bufferBytes = 388 + static_cast<size_t>(data[1]) * 7;
  const uint8_t* file = data + 2;
  const size_t fileSize = size - 2;

  size_t offset = 0;
  size_t piece = first;
  sim::TraceStream stream(bufferBytes);
  std::string error;
  const bool begun = stream.Begin(
      [&](unsigned char* buffer, size_t room, bool*, std::string*) {
        size_t n = whole ? room : piece;
        piece += step;
        n = n < room ? n : room;
        n = n < fileSize - offset ? n : fileSize - offset;
        if (n != 0) {
          std::memcpy(buffer, file + offset, n);
        }
        offset += n;
        return n;
      },
      "fuzz.trace", &error);

  std::vector<sim::TraceRecord> expected;
  const bool valid = Reference(file, fileSize, &expected);
  Check(begun == valid, "header accepted or refused against the layout");
  if (!begun) {
    Check(!error.empty(), "a refused header without a reason");
    return 0;
  }
  size_t count = 0;
  sim::TraceRecord record;
  while (stream.Next(&record)) {
    Check(count < expected.size(), "more records than the file holds");
    Check(record.timeMicroseconds == expected[count].timeMicroseconds, "a record's time differs");
    Check(std::memcmp(&record.frame, &expected[count].frame, sizeof record.frame) == 0,
          "a record's frame differs");
    ++count;
  }
  Check(count == expected.size(), "fewer records than the file holds");
  Check(!stream.Failed(), "a memory source reported as failed");
  return 0;
}
