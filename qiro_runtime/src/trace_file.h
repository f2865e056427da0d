// Reading and writing trace files (format in qiro_trace.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qiro_runtime.h"

namespace qiro_standin {

class TraceWriter {
 public:
  TraceWriter() = default;
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Creates (or empties) the file and writes the header. False when it
  // cannot be created (Close() then answers why).
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends one record; times are made relative to the first record. After
  // a failed write nothing more is appended: the file keeps whole records.
  bool Append(uint64_t timeMicroseconds, const TrackingFrame& frame);
  // Closes the file: 0 when every record reached it, else the C runtime's
  // error number of the first failure (a full disk: ENOSPC), -1 when the
  // system gave none. A writer never opened answers 0.
  int Close();

 private:
  void Failed(int error);

  std::FILE* file_ = nullptr;
  bool haveFirst_ = false;
  uint64_t firstTime_ = 0;
  int error_ = 0;
};

class TraceReader {
 public:
  TraceReader() = default;
  ~TraceReader();
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;

  // Opens the file and checks its header.
  bool Open(const std::string& path);
  // The next whole record; false at the end or at a cut-off record.
  bool Next(uint64_t* timeMicroseconds, TrackingFrame* frame);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

// True when the file exists and starts with a valid header.
bool IsTraceFile(const std::string& path);

}  // namespace qiro_standin
