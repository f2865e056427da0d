// A zip archive built in memory, its members stored as they are (the
// report's caps keep it small; every unzip and Windows' own Explorer read
// stored members).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The CRC-32 of zip (and of PNG, gzip): polynomial 0xEDB88320, reflected.
uint32_t Crc32(const std::string& bytes);

class ZipWriter {
 public:
  // `name`: UTF-8, '/' between folders. Members keep the order added.
  void Add(const std::string& name, const std::string& bytes);
  // The whole archive.
  std::string Finish() const;

 private:
  struct Member {
    std::string name;
    uint32_t crc = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
  };
  std::vector<Member> members_;
  std::string body_;
};

}  // namespace sim
