// The Windows side of text: wide strings for the system's W calls (utf.h's
// converters). Windows only; one helper for every Windows file.
#pragma once

#include <string>

namespace os {

// UTF-8 to the system's wide characters and back.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace os
