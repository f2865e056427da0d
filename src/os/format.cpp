/*
 * Builds strings with printf formatting in two vsnprintf passes, one to measure and one to write,
 * and joins lists with ", ".
 */
#include "format.h"

#include <cstdio>

namespace os {

std::string FormatList(const char* format, va_list arguments) {
  va_list measure;
  // vsnprintf uses up a va_list, so the measuring pass works on a copy and leaves `arguments` for
  // the write.
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    // size() + 1 lets vsnprintf put its terminating NUL in the string's own terminator; a length
    // of 0 or below gives "".
    std::vsnprintf(&text[0], text.size() + 1, format, arguments);
  }
  return text;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatList(format, arguments);
  va_end(arguments);
  return text;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) {
      joined += ", ";
    }
    joined += item;
  }
  return joined;
}

}  // namespace os
