// printf into a string, for the hosts' transcript and summary lines.
#pragma once

#include <string>

namespace os {

// The formatted text, cut at 511 bytes (the longest line either host writes
// is far shorter).
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace os
