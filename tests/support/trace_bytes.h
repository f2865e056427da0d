// Trace files written byte by byte from the documented layout (qiro_trace.h),
// not with the product's encoder, so that tests pin the format down.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qiro_runtime.h"

namespace test_support {

// A version 1 trace of 380-byte frames: record i has time `times[i]` and
// the frame `frameAt(i)`.
inline std::vector<unsigned char> TraceBytes(const std::vector<uint64_t>& times,
                                             const std::function<TrackingFrame(size_t)>& frameAt) {
  std::vector<unsigned char> bytes = {'Q', 'I', 'R', 'O', 'T', 'R', 'C', 'E'};
  const unsigned char versionAndFrameSize[8] = {1, 0, 0, 0, 380 & 0xff, 380 >> 8, 0, 0};
  bytes.insert(bytes.end(), versionAndFrameSize, versionAndFrameSize + 8);
  for (size_t i = 0; i < times.size(); ++i) {
    for (int b = 0; b < 8; ++b) {
      bytes.push_back(static_cast<unsigned char>(times[i] >> (8 * b)));
    }
    const TrackingFrame frame = frameAt(i);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&frame);
    bytes.insert(bytes.end(), raw, raw + sizeof frame);
  }
  return bytes;
}

}  // namespace test_support
