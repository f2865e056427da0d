/*
 * Copies all argc arguments, argv[0] included, into strings unchanged.
 */
#include "command_line.h"

namespace waymark {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace waymark
