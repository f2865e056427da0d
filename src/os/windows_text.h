// The Windows side of text: wide strings for the system's W calls, and this
// program's own path. Windows only; one helper for every Windows file.
#pragma once

#include <string>

namespace os {

// UTF-8 to the system's wide characters and back (utf.h's converters).
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// The full path of the running program file (UTF-8), or "" when the system
// cannot say.
std::string ThisProgramPath();

}  // namespace os
