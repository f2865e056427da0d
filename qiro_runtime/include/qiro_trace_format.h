// The trace file's bytes (layout in qiro_trace.h), encoded and decoded in one
// place: the stand-in's recorder and replay and the simulated host's reader
// all go through these, so the format cannot drift between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qiro_runtime.h"
#include "qiro_trace.h"

namespace qiro_standin {

enum class HeaderCheck {
  kOk,
  kNotATrace,     // too short, or no magic
  kOtherVersion,  // the magic, but another version or frame size
};

// Fills kQiroTraceHeaderSize bytes.
void WriteHeader(unsigned char* header);
// Checks the first `size` bytes of a file; `version` and `frameSize` receive
// what the header says (0 when it is too short or has no magic).
HeaderCheck CheckHeader(const unsigned char* bytes, size_t size, uint32_t* version,
                        uint32_t* frameSize);

// Fills kQiroTraceRecordSize bytes.
void WriteRecord(unsigned char* record, uint64_t timeMicroseconds, const TrackingFrame& frame);
// Reads kQiroTraceRecordSize bytes; returns the record's time.
uint64_t ReadRecord(const unsigned char* record, TrackingFrame* frame);

}  // namespace qiro_standin
