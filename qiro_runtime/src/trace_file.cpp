#include "trace_file.h"

#include <cstring>

#include "qiro_trace.h"

namespace qiro_standin {
namespace {

void PutU32(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutU64(unsigned char* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetU32(const unsigned char* in) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

uint64_t GetU64(const unsigned char* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

bool ReadHeader(std::FILE* file) {
  unsigned char header[kQiroTraceHeaderSize];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
  return std::memcmp(header, kQiroTraceMagic, sizeof kQiroTraceMagic) == 0 &&
         GetU32(header + 8) == kQiroTraceVersion &&
         GetU32(header + 12) == kQiroTraceFrameSize;
}

}  // namespace

static_assert(sizeof(TrackingFrame) == kQiroTraceFrameSize, "trace frames are raw TrackingFrames");

TraceWriter::~TraceWriter() { Close(); }

bool TraceWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  unsigned char header[kQiroTraceHeaderSize];
  std::memcpy(header, kQiroTraceMagic, sizeof kQiroTraceMagic);
  PutU32(header + 8, kQiroTraceVersion);
  PutU32(header + 12, kQiroTraceFrameSize);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    Close();
    return false;
  }
  haveFirst_ = false;
  return true;
}

bool TraceWriter::Append(uint64_t timeMicroseconds, const TrackingFrame& frame) {
  if (file_ == nullptr) return false;
  if (!haveFirst_) {
    haveFirst_ = true;
    firstTime_ = timeMicroseconds;
  }
  unsigned char record[kQiroTraceRecordSize];
  PutU64(record, timeMicroseconds >= firstTime_ ? timeMicroseconds - firstTime_ : 0);
  std::memcpy(record + 8, &frame, kQiroTraceFrameSize);
  return std::fwrite(record, 1, sizeof record, file_) == sizeof record;
}

void TraceWriter::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

TraceReader::~TraceReader() { Close(); }

bool TraceReader::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  if (!ReadHeader(file_)) {
    Close();
    return false;
  }
  return true;
}

bool TraceReader::Next(uint64_t* timeMicroseconds, TrackingFrame* frame) {
  if (file_ == nullptr) return false;
  unsigned char record[kQiroTraceRecordSize];
  if (std::fread(record, 1, sizeof record, file_) != sizeof record) return false;
  *timeMicroseconds = GetU64(record);
  std::memcpy(frame, record + 8, kQiroTraceFrameSize);
  return true;
}

void TraceReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool IsTraceFile(const std::string& path) {
  TraceReader reader;
  return reader.Open(path);
}

}  // namespace qiro_standin
