/*
 * Encodes and checks the trace file's two parts: a header with the magic bytes, then the version
 * and frame size as 4-byte little-endian values at offsets 8 and 12, and records with an 8-byte
 * little-endian time followed by the raw TrackingFrame bytes. Integers get a fixed byte order
 * whatever the host, but the frame is copied as plain memory, so its layout is the host's own; the
 * static_assert ties that layout's size to the format's frame size.
 */
#include "qiro_trace_format.h"

#include <cstring>

namespace qiro_standin {
namespace {

// Writes the low `count` bytes, lowest first; e.g. 0x0102 with count 2 gives out[0]=0x02,
// out[1]=0x01, and any higher bytes are dropped.
void PutLittleEndian(unsigned char* out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    out[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

uint64_t GetLittleEndian(const unsigned char* in, int count) {
  uint64_t value = 0;
  // Walks from the last byte down, so the bytes 0x02 0x01 read back as 0x0102.
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | in[i];
  }
  return value;
}

}  // namespace

static_assert(sizeof(TrackingFrame) == kQiroTraceFrameSize, "trace frames are raw TrackingFrames");

void WriteHeader(unsigned char* header) {
  std::memcpy(header, kQiroTraceMagic, sizeof kQiroTraceMagic);
  PutLittleEndian(header + 8, kQiroTraceVersion, 4);
  PutLittleEndian(header + 12, kQiroTraceFrameSize, 4);
}

HeaderCheck CheckHeader(const unsigned char* bytes, size_t size, uint32_t* version,
                        uint32_t* frameSize) {
  *version = 0;
  *frameSize = 0;
  // The size is checked before memcmp, so a short buffer is never read past its end.
  if (size < kQiroTraceHeaderSize ||
      std::memcmp(bytes, kQiroTraceMagic, sizeof kQiroTraceMagic) != 0) {
    return HeaderCheck::kNotATrace;
  }
  *version = static_cast<uint32_t>(GetLittleEndian(bytes + 8, 4));
  *frameSize = static_cast<uint32_t>(GetLittleEndian(bytes + 12, 4));
  // The values just read stay in the outputs, so a caller can say which version it met.
  if (*version != kQiroTraceVersion || *frameSize != kQiroTraceFrameSize) {
    return HeaderCheck::kOtherVersion;
  }
  return HeaderCheck::kOk;
}

void WriteRecord(unsigned char* record, uint64_t timeMicroseconds, const TrackingFrame& frame) {
  PutLittleEndian(record, timeMicroseconds, 8);
  std::memcpy(record + 8, &frame, kQiroTraceFrameSize);
}

uint64_t ReadRecord(const unsigned char* record, TrackingFrame* frame) {
  std::memcpy(frame, record + 8, kQiroTraceFrameSize);
  return GetLittleEndian(record, 8);
}

}  // namespace qiro_standin
