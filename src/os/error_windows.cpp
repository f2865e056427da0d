/*
 * Words an os::Error on Windows from the system's message table, trimmed so that a message can go
 * on after it, or with a fallback.
 */
#include <windows.h>

#include "error.h"
#include "windows_text.h"

namespace os {

std::string ErrorText(const Error& error) {
  if (!error) {
    return std::string();
  }
  if (error.code != 0) {
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer in
    // `text`, hence the cast of its address; LocalFree below releases it once copied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length != 0 && text != nullptr) {
      std::wstring words(text, length);
      LocalFree(text);
      // The system's text ends in ".\r\n"; a message goes on after it.
      while (!words.empty() &&
             (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) {
        words.pop_back();
      }
      return Narrow(words);
    }
    // A number the system has no text for is still shown, as the number itself.
    return "system error " + std::to_string(error.code);
  }
  return error.kind == ErrorKind::kTooLarge ? "too large" : "failed";
}

}  // namespace os
