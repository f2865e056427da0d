/*
 * Converts UTF-8 to wstring and back by copying the UTF-16 units from utf.h; the static_assert
 * keeps that copy lossless.
 */
#include "windows_text.h"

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

}  // namespace os
