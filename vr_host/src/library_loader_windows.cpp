#include <windows.h>

#include <string>

#include "driver_library.h"
#include "library_loader.h"
#include "windows_text.h"

namespace vr_host {
namespace detail {
namespace {

void* Procedure(HMODULE module, const char* name) {
  // FARPROC to a data pointer goes through an integer of the same width.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(GetProcAddress(module, name)));
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  // As the VR runtime does: the folder of the library is searched for its
  // imports, so qiroRuntime.dll beside it is found.
  // The altered search order wants backslashes.
  std::wstring wide = os::Widen(path);
  for (wchar_t& c : wide) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    *error = path + ": LoadLibraryExW failed, error " + std::to_string(GetLastError());
  }
  return module;
}

void* LibrarySymbol(void* library, const char* name) {
  return Procedure(static_cast<HMODULE>(library), name);
}

void* RuntimeSymbol(void*, const char* name) {
  HMODULE runtime = GetModuleHandleW(L"qiroRuntime.dll");
  return runtime != nullptr ? Procedure(runtime, name) : nullptr;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string DriverLibraryRelativePath(const std::string& driverName) {
  return "bin\\win64\\driver_" + driverName + ".dll";
}

char PathSeparator() { return '\\'; }

}  // namespace detail
}  // namespace vr_host
