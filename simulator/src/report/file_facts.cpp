/*
 * Works out what the report states about one file: its size, a SHA-256 digest computed here in
 * plain code, the link time from a PE image's COFF header, and the version string from
 * FileVersionText. ReadFileFacts reads the file once and hands the same bytes to Sha256Hex and
 * LinkTimeText. Sha256Hex feeds Compress one 64-byte block at a time, first the input's whole
 * blocks and then a padded tail. LinkTimeText converts the stamp to a UTC date with integer
 * arithmetic only.
 */
#include "report/file_facts.h"

#include <cstdio>

#include "file_open.h"
#include "format.h"
#include "report/system_facts.h"

namespace sim {
namespace {

// Every call here passes n between 2 and 25, so neither shift reaches 32.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One constant per round, added in round i of Compress.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// Mixes one 64-byte block into the state: 16 big-endian words, widened to a 64-word schedule, 64
// rounds on copies of the state, then the results added back, all wrapping modulo 2^32.
void Compress(uint32_t state[8], const unsigned char* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
           (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding rather than replacing chains the blocks, so their order changes the digest.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// Little-endian, the byte order of PE headers; the caller keeps at + 3 in range.
uint32_t Read32(const std::string& bytes, size_t at) {
  return uint32_t{static_cast<unsigned char>(bytes[at])} |
         (uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8) |
         (uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 16) |
         (uint32_t{static_cast<unsigned char>(bytes[at + 3])} << 24);
}

// Files the report reads whole: DLLs, logs, the registry, the trace (which
// it then caps); none larger than this is read.
bool ReadWhole(const std::string& path, std::string* bytes) {
  // ReadWholeFile's result is negated: zero or false from it counts as success here.
  return !os::ReadWholeFile(path, size_t{1} << 30, bytes);
}

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const size_t whole = bytes.size() / 64 * 64;
  for (size_t at = 0; at < whole; at += 64) {
    Compress(state, reinterpret_cast<const unsigned char*>(bytes.data() + at));
  }
  // The rest, the 0x80 byte, zeros, and the length in bits, big-endian.
  std::string tail = bytes.substr(whole);
  tail.push_back(static_cast<char>(0x80));
  // Pads so that eight length bytes complete a block: an empty input gives 1 + 55 zeros + 8 = 64
  // bytes, one block; 56 leftover bytes give 57, padded to 120, plus 8 = 128 bytes, two blocks.
  while (tail.size() % 64 != 56) {
    tail.push_back('\0');
  }
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  for (int shift = 56; shift >= 0; shift -= 8) {
    tail.push_back(static_cast<char>((bits >> shift) & 0xff));
  }
  for (size_t at = 0; at < tail.size(); at += 64) {
    Compress(state, reinterpret_cast<const unsigned char*>(tail.data() + at));
  }
  std::string hex;
  for (const uint32_t word : state) {
    hex += os::Format("%08x", static_cast<unsigned>(word));
  }
  return hex;
}

std::string LinkTimeText(const std::string& bytes) {
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') {
    return std::string();
  }
  // The word at 0x3c gives the PE signature's offset; the 0x40-byte minimum checked above makes it
  // readable.
  const uint32_t pe = Read32(bytes, 0x3c);
  // The stamp is 4 bytes at pe + 8, so 12 bytes must follow pe; testing pe against the size first
  // keeps size - pe from wrapping.
  if (pe > bytes.size() || bytes.size() - pe < 12 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return std::string();
  }
  const uint32_t stamp = Read32(bytes, pe + 8);
  if (stamp == 0) {
    return std::string();
  }
  // Days since 1970 to a civil date (proleptic Gregorian), without the C
  // library's time zone tables.
  const int64_t seconds = stamp;
  int64_t days = seconds / 86400;
  const int64_t rest = seconds % 86400;
  // Traced for a stamp of 0 (which returns earlier): days 719468, era 4, dayOfEra 135080,
  // yearOfEra 369, dayOfYear 306, mp 10, so month 1, day 1 and year 369 + 1600 + 1 = 1970; the
  // year counts from March, hence the +1 for January and February.
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return os::Format("%04d-%02d-%02d %02d:%02d:%02d UTC", static_cast<int>(year),
                    static_cast<int>(month), static_cast<int>(day), static_cast<int>(rest / 3600),
                    static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

FileFacts ReadFileFacts(const std::string& label, const std::string& path) {
  FileFacts facts;
  facts.label = label;
  facts.path = path;
  std::string bytes;
  // An empty path or a file that cannot be read (or exceeds the cap) leaves found false, with only
  // label and path set.
  if (path.empty() || !ReadWhole(path, &bytes)) {
    return facts;
  }
  facts.found = true;
  facts.size = bytes.size();
  facts.sha256 = Sha256Hex(bytes);
  facts.linkTime = LinkTimeText(bytes);
  facts.version = FileVersionText(path);
  return facts;
}

}  // namespace sim
