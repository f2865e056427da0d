#include "test_helpers.h"

#include "driver_library.h"

namespace test_support {

std::string BuiltDriverFolder() {
  std::string folder = vr_host::ProgramFolder();
  const size_t slash = folder.find_last_of("\\/");
  if (slash == std::string::npos) {
    return std::string();
  }
  const char separator = folder[slash];
  folder.resize(slash);
  return folder + separator + "driver" + separator + "qiro";
}

std::vector<std::string> Repeated(const std::string& line, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), line);
}

}  // namespace test_support
