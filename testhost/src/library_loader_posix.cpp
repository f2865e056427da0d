#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "library_loader.h"

namespace testhost {
namespace detail {

void* OpenLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    *error = path + ": " + (why != nullptr ? why : "dlopen failed");
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void* RuntimeSymbol(void* library, const char* name) {
  // A handle's lookup covers the libraries it depends on, qiroRuntime among
  // them; the driver exports none of the runtime's names itself.
  void* symbol = dlsym(library, name);
  return symbol != nullptr ? symbol : dlsym(RTLD_DEFAULT, name);
}

void CloseLibrary(void* library) { dlclose(library); }

std::string DriverLibraryRelativePath(const std::string& driverName) {
  return "bin/linux64/driver_" + driverName + ".so";
}

char PathSeparator() { return '/'; }

std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) path.resize(slash);
  return path;
}

}  // namespace detail
}  // namespace testhost
