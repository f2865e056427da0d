/*
 * Wraps C stdio files around the record helpers. TraceWriter::Open empties the file and writes the
 * header. Append then adds records whose times count from the first record appended, and Close
 * flushes the file and reports the first failure that error_ kept; once a write fails, Append
 * refuses every later record. TraceReader::Open accepts only a file whose header checks kOk, and
 * Next then returns one whole record per call until a short read.
 */
#include "trace_file.h"

#include <cerrno>

#include "qiro_trace_format.h"

namespace qiro_standin {
namespace {

// A file shorter than the header, and a header of another version, both count as no trace.
bool ReadHeader(std::FILE* file) {
  unsigned char header[kQiroTraceHeaderSize];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) {
    return false;
  }
  uint32_t version = 0;
  uint32_t frameSize = 0;
  return qiro_standin::CheckHeader(header, sizeof header, &version, &frameSize) ==
         qiro_standin::HeaderCheck::kOk;
}

}  // namespace

TraceWriter::~TraceWriter() { Close(); }

// Only the first failure is kept; an errno of 0 becomes -1 so that a failure never reads as
// success.
void TraceWriter::Failed(int error) {
  if (error_ == 0) {
    error_ = error > 0 ? error : -1;
  }
}

bool TraceWriter::Open(const std::string& path) {
  Close();
  error_ = 0;
  // errno is cleared before each call so that a stale value from an earlier call is not reported.
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    Failed(errno);
    return false;
  }
  unsigned char header[kQiroTraceHeaderSize];
  qiro_standin::WriteHeader(header);
  errno = 0;
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    Failed(errno);
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  // Reset so that a reopened writer counts times from its own first record again.
  haveFirst_ = false;
  return true;
}

bool TraceWriter::Append(uint64_t timeMicroseconds, const TrackingFrame& frame) {
  if (file_ == nullptr || error_ != 0) {
    return false;
  }
  if (!haveFirst_) {
    haveFirst_ = true;
    firstTime_ = timeMicroseconds;
  }
  unsigned char record[kQiroTraceRecordSize];
  // Times before the first are clamped to 0, which keeps the unsigned subtraction from wrapping;
  // e.g. with the first at 1,000,000, then 1,500,000 gives 500,000 and 900,000 gives 0.
  qiro_standin::WriteRecord(
      record, timeMicroseconds >= firstTime_ ? timeMicroseconds - firstTime_ : 0, frame);
  errno = 0;
  if (std::fwrite(record, 1, sizeof record, file_) != sizeof record) {
    Failed(errno);
    return false;
  }
  return true;
}

int TraceWriter::Close() {
  if (file_ != nullptr) {
    // Buffered records reach the disk here; a full disk shows now.
    errno = 0;
    if (std::fflush(file_) != 0) {
      Failed(errno);
    }
    errno = 0;
    if (std::fclose(file_) != 0) {
      Failed(errno);
    }
    file_ = nullptr;
  }
  // error_ is cleared, so a second Close answers 0.
  const int error = error_;
  error_ = 0;
  return error;
}

TraceReader::~TraceReader() { Close(); }

bool TraceReader::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    return false;
  }
  // Closing here leaves file_ null, so Next answers false after a failed Open.
  if (!ReadHeader(file_)) {
    Close();
    return false;
  }
  return true;
}

bool TraceReader::Next(uint64_t* timeMicroseconds, TrackingFrame* frame) {
  if (file_ == nullptr) {
    return false;
  }
  unsigned char record[kQiroTraceRecordSize];
  // A cut-off last record is treated like the end of the file.
  if (std::fread(record, 1, sizeof record, file_) != sizeof record) {
    return false;
  }
  *timeMicroseconds = qiro_standin::ReadRecord(record, frame);
  return true;
}

void TraceReader::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
  file_ = nullptr;
}

// The reader closes the file again when it leaves scope.
bool IsTraceFile(const std::string& path) {
  TraceReader reader;
  return reader.Open(path);
}

}  // namespace qiro_standin
