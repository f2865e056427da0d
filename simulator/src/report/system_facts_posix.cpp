/*
 * Answers the report's system questions on the native build. There is no version resource or
 * installed package to read; the system's name and release come from uname, and the user's name
 * and home come from the environment.
 */
#include "report/system_facts.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace sim {
namespace {

std::string Environment(const char* name) {
  // An unset variable gives an empty string, so callers never handle a null pointer.
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string FileVersionText(const std::string&) { return std::string(); }

std::string SystemVersionText() {
  utsname names{};
  if (uname(&names) != 0) {
    return "unknown";
  }
  return std::string(names.sysname) + " " + names.release + " (native build)";
}

std::string InstalledPackageVersion() { return std::string(); }

Identity CurrentIdentity() {
  Identity identity;
  identity.name = Environment("USER");
  identity.home = Environment("HOME");
  return identity;
}

}  // namespace sim
