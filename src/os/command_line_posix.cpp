/*
 * Returns every argument, program name first, as the runtime gave it.
 */
#include "command_line.h"

namespace os {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace os
