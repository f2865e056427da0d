// Names compared the way Windows compares file names and the VR runtime its
// interface version texts: ASCII letters in either case, everything else
// byte for byte. Pure functions, no system calls.
#pragma once

#include <string_view>

namespace os {

// True when both have the same length and each byte is the same, or the same
// ASCII letter in the other case.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace os
