/*
 * Windows side of the testhost library loader. It opens and closes a driver DLL, looks up the
 * driver's exports and the runtime DLL's exports, and gives the Windows driver path, separator and
 * program folder. Paths come in as UTF-8 and are widened for the wide-character calls, and
 * ProgramFolder turns its result back into UTF-8. Handles cross the shared interface as void* and
 * each call casts them back to HMODULE.
 */
#include <windows.h>

#include <string>

#include "driver_library.h"
#include "library_loader.h"

namespace testhost {
namespace detail {
namespace {

// The first call, with a null buffer, returns the number of wide characters needed, and the second
// fills a string of exactly that size. An empty input returns at once, because a zero length would
// make the size query fail.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

void* Procedure(HMODULE module, const char* name) {
  // FARPROC to a data pointer goes through an integer of the same width.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(GetProcAddress(module, name)));
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  // As the VR runtime does: the folder of the library is searched for its
  // imports, so qiroRuntime.dll beside it is found.
  // The altered search order wants backslashes.
  std::wstring wide = Widen(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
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

// The library handle is not used here. The runtime DLL is looked up only among modules already
// loaded into the process, so this returns null until something has loaded it.
void* RuntimeSymbol(void*, const char* name) {
  HMODULE runtime = GetModuleHandleW(L"qiroRuntime.dll");
  return runtime != nullptr ? Procedure(runtime, name) : nullptr;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string DriverLibraryRelativePath(const std::string& driverName) {
  return "bin\\win64\\driver_" + driverName + ".dll";
}

char PathSeparator() { return '\\'; }

std::string ProgramFolder() {
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
  // A length equal to the buffer size means the path was cut short, so that case returns an empty
  // string, just as a failure does.
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return std::string();
  std::wstring path(buffer, length);
  // Either separator is accepted, and cutting at the last one leaves the folder without a trailing
  // separator.
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.resize(slash);
  const int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &narrow[0], size, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace detail
}  // namespace testhost
