/*
 * Splits paths at the last slash or backslash, whichever comes later.
 */
#include "path_split.h"

namespace os {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  // "a/b\c.txt" gives "a/b" here and "c.txt" below; "/x" gives "" here.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace os
