/*
 * Turns the platform's command line into writable, null-terminated C strings in argv's shape and
 * returns RunWaymark's result as the exit code.
 */
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments = os::CommandLineArguments(argc, argv);
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    pointers.push_back(&argument[0]);
  }
  pointers.push_back(nullptr);
  return waymark::RunWaymark(static_cast<int>(arguments.size()), pointers.data());
}
