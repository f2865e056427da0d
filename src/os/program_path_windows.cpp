#include <windows.h>

#include "program_path.h"
#include "windows_text.h"

namespace os {

std::string ThisProgramPath() {
  // Room for the longest path Windows reports, so that one call suffices.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) {
    return std::string();
  }
  path.resize(length);
  return Narrow(path);
}

}  // namespace os
