// Where the running program file is.
#pragma once

#include <string>

namespace os {

// The full path of the running program file (UTF-8, the system's own
// separators), or "" when the system cannot say.
std::string ThisProgramPath();

}  // namespace os
