// The UTF converters: pure functions, no system calls.
#include "utf.h"

#include <cstring>

namespace os {

namespace {

const char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp <= 0x7F) {
    out += static_cast<char>(cp);
  } else if (cp <= 0x7FF) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp <= 0xFFFF) {
    out += static_cast<char16_t>(cp);
  } else {
    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes the code point at p (p < end) and moves p past it. False for an
// ill-formed sequence (a stray or never-leading byte, one cut short,
// overlong, a surrogate or beyond U+10FFFF): p then moves past its lead byte
// and the continuation bytes that follow it, at most as many as it asked for.
bool NextCodePoint(const unsigned char*& p, const unsigned char* end, char32_t* cp) {
  const unsigned char lead = *p++;
  if (lead < 0x80) {
    *cp = lead;
    return true;
  }
  int expected;
  char32_t value;
  char32_t smallest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 1;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 2;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 3;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return false;
  }
  int taken = 0;
  while (taken < expected && p != end && (*p & 0xC0) == 0x80) {
    value = (value << 6) | (*p & 0x3F);
    ++p;
    ++taken;
  }
  *cp = value;
  return taken == expected && value >= smallest && value <= 0x10FFFF &&
         !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) {
    return out;
  }
  for (const char16_t* p = text; *p != 0; ++p) {
    const char32_t unit = *p;
    if (IsHighSurrogate(unit)) {
      const char32_t next = p[1];  // the terminator at worst
      if (IsLowSurrogate(next)) {
        AppendUtf8(out, ((unit - 0xD800) << 10) + 0x10000 + (next - 0xDC00));
        ++p;
      } else {
        AppendUtf8(out, kReplacement);
      }
    } else if (IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const char* text) {
  std::u16string out;
  if (text == nullptr) {
    return out;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + std::strlen(text);
  while (p != end) {
    char32_t cp;
    AppendUtf16(out, NextCodePoint(p, end, &cp) ? cp : kReplacement);
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p != end) {
    char32_t cp;
    if (!NextCodePoint(p, end, &cp)) {
      return false;
    }
  }
  return true;
}

}  // namespace os
