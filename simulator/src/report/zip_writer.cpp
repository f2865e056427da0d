/*
 * Builds a stored (uncompressed) zip archive in memory. Add appends each member's local header,
 * name and bytes to the body, and remembers the member's CRC, size and offset. Finish copies the
 * body, then appends one central directory entry per member and the end record that points back at
 * that directory. Sizes and offsets are 32-bit and the member count is 16-bit, with no zip64
 * records.
 */
#include "report/zip_writer.h"

namespace sim {
namespace {

// Zip fields are little-endian: 0x1234 is written as 0x34 then 0x12. Only the low 16 bits of the
// value are kept.
void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xff));
  out->push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// 1980-01-01 00:00, zip's earliest time: the members' times say nothing
// the page does not, and a fixed one keeps two reports comparable.
constexpr uint32_t kDosTime = 0;
// The day sits in bits 0-4, the month in bits 5-8 and the years since 1980 in bits 9-15; this
// gives day 1, month 1, year offset 0.
constexpr uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Bit 11: the names are UTF-8.
constexpr uint32_t kUtf8Names = 1u << 11;

}  // namespace

uint32_t Crc32(const std::string& bytes) {
  // Built once, by whichever thread comes first.
  static const std::vector<uint32_t> table = [] {
    // This is a table-driven reflected CRC: entry n is n put through eight shift-and-xor steps. A
    // function-local static is initialised once even when threads race to it.
    std::vector<uint32_t> entries(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      entries[n] = c;
    }
    return entries;
  }();
  // The CRC starts with all bits set and is inverted at the end, so an empty input gives 0.
  uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xff] ^ (crc >> 8);
  }
  return crc ^ 0xffffffffu;
}

void ZipWriter::Add(const std::string& name, const std::string& bytes) {
  Member member;
  member.name = name;
  member.crc = Crc32(bytes);
  member.size = static_cast<uint32_t>(bytes.size());
  // The offset is taken before this member's header is written, so it points at that local header;
  // Finish copies it into the directory entry.
  member.offset = static_cast<uint32_t>(body_.size());
  Put32(&body_, 0x04034b50);
  Put16(&body_, 10);  // version needed: 1.0, stored
  Put16(&body_, kUtf8Names);
  Put16(&body_, 0);  // stored
  Put16(&body_, kDosTime);
  Put16(&body_, kDosDate);
  Put32(&body_, member.crc);
  // The compressed and uncompressed sizes are equal because the bytes are stored as they are.
  Put32(&body_, member.size);
  Put32(&body_, member.size);
  Put16(&body_, static_cast<uint32_t>(name.size()));
  Put16(&body_, 0);
  body_ += name;
  body_ += bytes;
  members_.push_back(member);
}

std::string ZipWriter::Finish() const {
  std::string out = body_;
  // The directory begins right after the last member's bytes; the end record gives this offset and
  // the directory's size.
  const uint32_t directoryStart = static_cast<uint32_t>(out.size());
  for (const Member& member : members_) {
    Put32(&out, 0x02014b50);
    Put16(&out, 20);  // made by: 2.0
    Put16(&out, 10);
    Put16(&out, kUtf8Names);
    Put16(&out, 0);
    Put16(&out, kDosTime);
    Put16(&out, kDosDate);
    Put32(&out, member.crc);
    Put32(&out, member.size);
    Put32(&out, member.size);
    Put16(&out, static_cast<uint32_t>(member.name.size()));
    Put16(&out, 0);  // extra
    Put16(&out, 0);  // comment
    Put16(&out, 0);  // disk
    Put16(&out, 0);  // internal attributes
    Put32(&out, 0);  // external attributes
    Put32(&out, member.offset);
    out += member.name;
  }
  const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
  Put32(&out, 0x06054b50);
  // Both disk numbers are 0 because the archive is a single file, so the entry count on this disk
  // and the total count are the same.
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint32_t>(members_.size()));
  Put16(&out, static_cast<uint32_t>(members_.size()));
  Put32(&out, directorySize);
  Put32(&out, directoryStart);
  Put16(&out, 0);
  return out;
}

}  // namespace sim
