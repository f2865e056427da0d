#include "file_open.h"

namespace os {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::string CRuntimePath(const std::string& path) { return path; }

}  // namespace os
