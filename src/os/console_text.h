// What the programs hand a Windows console (console_output_windows.cpp),
// kept apart from the system call so that it can be checked in every build.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// The text as UTF-16, each "\n" as "\r\n" (CR first, as the C runtime's text
// mode writes it); ill-formed UTF-8 becomes U+FFFD.
std::u16string ConsoleText(const std::string& text);

// How many of the `left` units at `text` the next write takes: `limit` at
// most, and never only the first half of a surrogate pair (a character above
// U+FFFF), which the console would show as two broken characters.
size_t ConsolePiece(const char16_t* text, size_t left, size_t limit);

}  // namespace os
