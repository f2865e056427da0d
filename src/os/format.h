// printf into a string, for the hosts' transcript and summary lines and
// waymark's console output.
#pragma once

#include <cstdarg>
#include <string>

namespace os {

// The formatted text, whole (no length limit).
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same for a caller's own argument list (left for the caller to end).
std::string FormatList(const char* format, va_list arguments);

}  // namespace os
