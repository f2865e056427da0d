// Reading a trace file for replay (format in qiro_trace.h) record by record
// through a fixed buffer: a trace of any length, a pipe or a device that
// never ends included, is replayed in bounded memory, and the run's
// --duration ends it like any other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qiro_runtime.h"

namespace sim {

struct TraceRecord {
  uint64_t timeMicroseconds = 0;  // as recorded, raised to its predecessor's
  TrackingFrame frame{};
};

class TraceStream {
 public:
  // Fills up to `size` bytes of `buffer` and returns how many; 0 at the end.
  // Sets `*failed` (and `*reason`) when the bytes cannot be read.
  using Source =
      std::function<size_t(unsigned char* buffer, size_t size, bool* failed, std::string* reason)>;

  // Bytes held at most: 168 records.
  static constexpr size_t kBufferBytes = 65536;

  // `bufferBytes` (at least a record's 388) for tests of the buffer's edges.
  explicit TraceStream(size_t bufferBytes = kBufferBytes);
  ~TraceStream();
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;

  // Opens the file and checks its header. False with `error` set (naming the
  // file) when it cannot be opened or read, or is no trace of this version.
  bool Open(const std::string& path, std::string* error);
  // The same over any source of bytes (`name` only names it in errors).
  bool Begin(Source source, const std::string& name, std::string* error);

  // The next record. False at the end: after the last whole record (a record
  // cut short at the end is dropped), or when the bytes could not be read
  // (then Failed() and Error() say so). Times that run backwards are raised
  // to their predecessor's, as the stand-in's own replay does.
  bool Next(TraceRecord* record);

  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  // Makes `want` bytes available from begin_ unless the source ends first.
  bool Fill(size_t want);
  void Close();

  Source source_;
  std::FILE* file_ = nullptr;
  std::string name_;
  std::vector<unsigned char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  std::string error_;
  uint64_t previous_ = 0;
};

// Parses the bytes of a whole trace file (the same reading as TraceStream).
// False with `error` set for a wrong header.
bool ParseTrace(const std::vector<unsigned char>& bytes, std::vector<TraceRecord>* records,
                std::string* error);

}  // namespace sim
