#include "windows_text.h"

#include <windows.h>

#include "utf.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

namespace os {

std::wstring Widen(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8.c_str());
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const std::wstring& wide) {
  return Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide.c_str()));
}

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
