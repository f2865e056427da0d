// A console given UTF-8 bytes shows them through its code page (a name like
// "Jörg" comes out garbled in the default one), so it is given UTF-16
// instead. Anything else (a file, a pipe) gets the C runtime's bytes as
// before: UTF-8 with CR LF line ends.
#include <windows.h>

#include <cstdio>

#include "console_output.h"
#include "console_text.h"

namespace os {
namespace {

// To the standard handle `handle`, whose C runtime stream is `stream`.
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
  const std::u16string wide = ConsoleText(text);
  const char16_t* next = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    // Pieces of a bounded size, never splitting a surrogate pair.
    const DWORD piece = static_cast<DWORD>(ConsolePiece(next, left, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(out, reinterpret_cast<const wchar_t*>(next), piece, &written, nullptr) ||
        written == 0) {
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
