// UTF-8 and UTF-16, converted the same way everywhere: every Windows file
// that hands text to the system goes through these (or windows_text.h).
//
// Both accept any NUL-terminated input (or null, which gives "") and never
// read past the terminator. Well-formed input converts exactly. Ill-formed
// input never fails: each ill-formed piece becomes one U+FFFD (REPLACEMENT
// CHARACTER). In UTF-16 that is a surrogate without its partner; in UTF-8 a
// stray continuation byte, a byte that cannot start a sequence (C0, C1,
// F5-FF), a sequence cut short, an overlong form, an encoded surrogate or a
// value above U+10FFFF.
#pragma once

#include <string>

namespace os {

std::string Utf16ToUtf8(const char16_t* text);
std::u16string Utf8ToUtf16(const char* text);

// True when all of `text` (NULs included) is well-formed UTF-8: none of the
// ill-formed pieces named above.
bool IsValidUtf8(const std::string& text);

}  // namespace os
