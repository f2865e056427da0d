// The UTF converters: pure functions, no system calls.
#include "utf.h"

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
  while (*p != 0) {
    const unsigned char lead = *p++;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      continue;
    }
    int expected;
    char32_t cp;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
      expected = 1;
      cp = lead & 0x1F;
      smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      expected = 2;
      cp = lead & 0x0F;
      smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      expected = 3;
      cp = lead & 0x07;
      smallest = 0x10000;
    } else {
      // Stray continuation byte, or a byte that never starts a sequence.
      AppendUtf16(out, kReplacement);
      continue;
    }
    int taken = 0;
    // The terminator is no continuation byte, so this stops at the end.
    while (taken < expected && (*p & 0xC0) == 0x80) {
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
      ++taken;
    }
    if (taken < expected || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUtf16(out, kReplacement);
    } else {
      AppendUtf16(out, cp);
    }
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
      continue;
    }
    int expected;
    char32_t cp;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
      expected = 1;
      cp = lead & 0x1F;
      smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      expected = 2;
      cp = lead & 0x0F;
      smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      expected = 3;
      cp = lead & 0x07;
      smallest = 0x10000;
    } else {
      return false;
    }
    for (int taken = 0; taken < expected; ++taken, ++i) {
      if (i >= size || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
  }
  return true;
}

}  // namespace os
