/*
 * Reads trace records through a fixed buffer that a Source refills: Open wraps a file in a Source,
 * ParseTrace wraps a byte vector, and both go through Begin, which checks the header before Next
 * hands out records. Fill is the only caller of the source, so the end and a failure are latched
 * in ended_ and failed_, and later calls stop there.
 */
#include "trace/trace_reader.h"

#include <cerrno>
#include <cstring>

#include "file_open.h"
#include "qiro_trace_format.h"

namespace sim {

TraceStream::TraceStream(size_t bufferBytes)
    : buffer_(bufferBytes < kQiroTraceRecordSize ? kQiroTraceRecordSize : bufferBytes) {}

TraceStream::~TraceStream() { Close(); }

void TraceStream::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool TraceStream::Open(const std::string& path, std::string* error) {
  Close();
  // Cleared first so that a failure that sets no errno gives the message without a reason.
  errno = 0;
  std::FILE* file = os::OpenFile(path, "rb");
  if (file == nullptr) {
    *error = "cannot open " + path + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
    return false;
  }
  file_ = file;
  return Begin(
      [file](unsigned char* buffer, size_t size, bool* failed, std::string* reason) {
        errno = 0;
        const size_t got = std::fread(buffer, 1, size, file);
        // A short read that still returned bytes counts as no failure here; the error shows on the
        // next call, which returns 0.
        if (got == 0 && std::ferror(file) != 0) {
          *failed = true;
          *reason = errno != 0 ? std::strerror(errno) : "read error";
        }
        return got;
      },
      path, error);
}

bool TraceStream::Begin(Source source, const std::string& name, std::string* error) {
  source_ = std::move(source);
  name_ = name;
  // Every field is reset, so a stream can be begun again over a new source.
  begin_ = end_ = 0;
  ended_ = failed_ = false;
  error_.clear();
  previous_ = 0;
  Fill(kQiroTraceHeaderSize);
  if (failed_) {
    *error = error_;
    return false;
  }
  uint32_t version = 0;
  uint32_t frameSize = 0;
  switch (qiro_standin::CheckHeader(buffer_.data() + begin_, end_ - begin_, &version, &frameSize)) {
    case qiro_standin::HeaderCheck::kNotATrace:
      *error = name_ + ": not a trace file (no QIROTRCE header)";
      return false;
    case qiro_standin::HeaderCheck::kOtherVersion:
      *error = name_ + ": trace version " + std::to_string(version) + " with " +
               std::to_string(frameSize) +
               "-byte frames; this program reads version 1 with 380-byte frames";
      return false;
    case qiro_standin::HeaderCheck::kOk: break;
  }
  // Next then starts at the first record.
  begin_ += kQiroTraceHeaderSize;
  return true;
}

bool TraceStream::Fill(size_t want) {
  if (end_ - begin_ >= want) {
    return true;
  }
  // What is left moves to the front; the buffer never grows.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < want && !ended_ && !failed_) {
    std::string reason;
    const size_t got = source_(buffer_.data() + end_, buffer_.size() - end_, &failed_, &reason);
    if (failed_) {
      error_ = "cannot read " + name_ + ": " + reason;
    } else if (got == 0) {
      ended_ = true;
    }
    end_ += got;
  }
  return end_ >= want;
}

bool TraceStream::Next(TraceRecord* record) {
  if (!source_ || !Fill(kQiroTraceRecordSize)) {
    return false;
  }
  uint64_t time = qiro_standin::ReadRecord(buffer_.data() + begin_, &record->frame);
  begin_ += kQiroTraceRecordSize;
  // Example: recorded times 100, 90, 120 come out as 100, 100, 120.
  if (time < previous_) {
    time = previous_;
  }
  previous_ = time;
  record->timeMicroseconds = time;
  return true;
}

bool ParseTrace(const std::vector<unsigned char>& bytes, std::vector<TraceRecord>* records,
                std::string* error) {
  records->clear();
  size_t offset = 0;
  TraceStream stream;
  const bool begun = stream.Begin(
      [&bytes, &offset](unsigned char* buffer, size_t size, bool*, std::string*) {
        const size_t n = bytes.size() - offset < size ? bytes.size() - offset : size;
        if (n != 0) {
          std::memcpy(buffer, bytes.data() + offset, n);
        }
        offset += n;
        return n;
      },
      "trace", error);
  if (!begun) {
    // The name is the caller's to give.
    error->erase(0, std::strlen("trace: "));
    return false;
  }
  TraceRecord record;
  while (stream.Next(&record)) {
    records->push_back(record);
  }
  return true;
}

}  // namespace sim
