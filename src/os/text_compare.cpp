/*
 * Compares text without regard to case, for ASCII letters only.
 */
#include "text_compare.h"

namespace os {
namespace {

// Bytes outside A to Z, UTF-8 bytes included, pass unchanged, so "É" and "é" differ.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace os
