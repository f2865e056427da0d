/*
 * Reads the running program's path from the /proc/self/exe link.
 */
#include <unistd.h>

#include <climits>

#include "program_path.h"

namespace os {

std::string ThisProgramPath() {
  char buffer[PATH_MAX + 1];
  // readlink adds no terminating NUL, so the string is built from the length it returns.
  const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) {
    return std::string();
  }
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace os
