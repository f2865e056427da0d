// The program's arguments as UTF-8 strings, the form every path string of the
// programs takes. On Windows they come from the wide command line, so that a
// folder name outside the console's code page arrives intact.
#pragma once

#include <string>
#include <vector>

namespace os {

std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace os
