// A console given UTF-8 bytes shows them through its code page (a name like
// "Jörg" comes out garbled in the default one), so it is given UTF-16
// instead. Anything else (a file, a pipe) gets the C runtime's bytes as
// before: UTF-8 with CR LF line ends.
#include <windows.h>

#include <cstdio>

#include "console_output.h"
#include "windows_text.h"

namespace os {
namespace {

// The text as UTF-16, each "\n" written as "\r\n" as the C runtime's text
// mode does; invalid UTF-8 becomes U+FFFD.
std::wstring ConsoleText(const std::string& text) {
  const std::wstring converted = os::Widen(text);
  std::wstring wide;
  wide.reserve(converted.size() + 16);
  for (wchar_t c : converted) {
    if (c == L'\n') {
      wide.push_back(L'\r');
    }
    wide.push_back(c);
  }
  return wide;
}

void WriteTo(DWORD handle, std::FILE* stream, const std::string& text) {
  HANDLE out = GetStdHandle(handle);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) {
    std::fputs(text.c_str(), stream);
    return;
  }
  // Whatever the C runtime still holds goes first, in order (standard
  // output too before an error, as they share the console).
  std::fflush(stdout);
  std::fflush(stream);
  const std::wstring wide = ConsoleText(text);
  const wchar_t* next = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    // Pieces of a bounded size, never splitting a surrogate pair.
    DWORD piece = static_cast<DWORD>(left < 8192 ? left : 8192);
    if (piece < left && piece > 1 && next[piece - 1] >= 0xD800 && next[piece - 1] <= 0xDBFF) {
      --piece;
    }
    DWORD written = 0;
    if (!WriteConsoleW(out, next, piece, &written, nullptr) || written == 0) {
      return;
    }
    next += written;
    left -= written;
  }
}

}  // namespace

void WriteStandardOutput(const std::string& text) { WriteTo(STD_OUTPUT_HANDLE, stdout, text); }

void WriteStandardError(const std::string& text) { WriteTo(STD_ERROR_HANDLE, stderr, text); }

}  // namespace os
