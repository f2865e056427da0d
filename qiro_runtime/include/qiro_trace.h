// The stand-in runtime's trace file: delivered tracking frames with their
// times, for replaying a session frame for frame.
//
// Layout (all integers little-endian):
//   header, 16 bytes:
//     0   8 bytes  magic "QIROTRCE"
//     8   uint32   version, 1
//     12  uint32   frame size, 380
//   then any number of records, 388 bytes each:
//     0   uint64   time of delivery in microseconds, counted from the first
//                  record of the file (so the first record has 0)
//     8   380 bytes the raw TrackingFrame as it was handed to the listener
//
// A reader stops at the first incomplete record (a recording cut short keeps
// all its whole records). Replay delivers record i at (link opened + time i)
// unless the pacing rate is 0, which delivers the records back to back; a
// time lower than its predecessor's is delivered at once.
#pragma once

#include <cstdint>

constexpr char kQiroTraceMagic[8] = {'Q', 'I', 'R', 'O', 'T', 'R', 'C', 'E'};
constexpr uint32_t kQiroTraceVersion = 1;
constexpr uint32_t kQiroTraceFrameSize = 380;
constexpr uint32_t kQiroTraceHeaderSize = 16;
constexpr uint32_t kQiroTraceRecordSize = 8 + kQiroTraceFrameSize;
