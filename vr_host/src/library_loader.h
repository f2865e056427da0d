// The platform's library loader behind four narrow functions
// (library_loader_windows.cpp / library_loader_posix.cpp).
#pragma once

#include <string>

namespace vr_host {
namespace detail {

// Null with *error set on failure.
void* OpenLibrary(const std::string& path, std::string* error);
void* LibrarySymbol(void* library, const char* name);
// An export of qiroRuntime as loaded for `library`.
void* RuntimeSymbol(void* library, const char* name);
void CloseLibrary(void* library);
// The driver folder's platform subfolder and library file name.
std::string DriverLibraryRelativePath(const std::string& driverName);
char PathSeparator();

}  // namespace detail
}  // namespace vr_host
