#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "library_loader.h"

namespace vr_host {
namespace detail {

void* OpenLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    *error = path + ": " + (why != nullptr ? why : "dlopen failed");
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  // dlsym on a handle also searches the libraries it depends on; keep only
  // the library's own exports, as GetProcAddress does.
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    return nullptr;
  }
  struct link_map* map = nullptr;
  Dl_info info;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || dladdr(symbol, &info) == 0 ||
      info.dli_fname == nullptr || std::strcmp(info.dli_fname, map->l_name) != 0) {
    return nullptr;
  }
  return symbol;
}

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

}  // namespace detail
}  // namespace vr_host
