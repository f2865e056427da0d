/*
 * Turns UTF-8 text into the UTF-16 a console write takes, and picks how much of it one write may
 * carry.
 */
#include "console_text.h"

#include "utf.h"

namespace os {

std::u16string ConsoleText(const std::string& text) {
  const std::u16string converted = Utf8ToUtf16(text.c_str());
  std::u16string wide;
  wide.reserve(converted.size() + 16);
  for (char16_t c : converted) {
    if (c == u'\n') {
      wide.push_back(u'\r');
    }
    wide.push_back(c);
  }
  return wide;
}

size_t ConsolePiece(const char16_t* text, size_t left, size_t limit) {
  size_t piece = left < limit ? left : limit;
  // With left 10 and limit 4, a high surrogate at text[3] shrinks the piece to 3; a piece of 1
  // stays whole so that a write always takes something.
  if (piece < left && piece > 1 && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF) {
    --piece;
  }
  return piece;
}

}  // namespace os
