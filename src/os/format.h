// Text put together: printf into a string, for the hosts' transcript and
// summary lines and the programs' console output, and lists joined into one
// line. Pure functions, no system calls.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace os {

// The formatted text, whole (no length limit).
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same for a caller's own argument list (left for the caller to end).
std::string FormatList(const char* format, va_list arguments);

// The items separated by ", ".
std::string JoinList(const std::vector<std::string>& items);

}  // namespace os
