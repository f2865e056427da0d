// The program's arguments as UTF-8 strings, the form every path string of the
// programs takes. On Windows they come from the wide command line, so that a
// folder name outside the console's code page arrives intact.
// Failure (os.h): none reaches the caller. Where the system cannot split
// the wide command line (out of memory), the C runtime's own arguments
// (`argc`, `argv`, in the code page) are the answer.
#pragma once

#include <string>
#include <vector>

namespace os {

std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace os
