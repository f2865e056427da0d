/*
 * Words an os::Error on POSIX: strerror's text for a nonzero number, else a fixed word for its
 * kind.
 */
#include <cstring>

#include "error.h"

namespace os {

std::string ErrorText(const Error& error) {
  if (!error) {
    return std::string();
  }
  if (error.code != 0) {
    return std::strerror(error.code);
  }
  return error.kind == ErrorKind::kTooLarge ? "too large" : "failed";
}

}  // namespace os
