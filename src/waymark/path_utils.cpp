// Path string operations and the UTF converters: pure functions, no system
// calls.
#include "path_utils.h"

namespace {

const char kBackslash = '\\';
const char kSlash = '/';
const char32_t kReplacement = 0xFFFD;

char SeparatorOrDefault(char separator) {
  return separator == 0 ? kBackslash : separator;
}

bool IsSlashOrBackslash(char c) {
  return c == kSlash || c == kBackslash;
}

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
      expected = 1; cp = lead & 0x1F; smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      expected = 2; cp = lead & 0x0F; smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      expected = 3; cp = lead & 0x07; smallest = 0x10000;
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

std::string NormalizeSeparators(const std::string& path, char separator) {
  const char sep = SeparatorOrDefault(separator);
  std::string out = path;
  for (char& c : out) {
    if (IsSlashOrBackslash(c)) {
      c = sep;
    }
  }
  return out;
}

std::string JoinPath(const std::string& first, const std::string& second, char separator) {
  const char sep = SeparatorOrDefault(separator);
  if (first.empty()) {
    return second;
  }
  std::string out = first;
  if (IsSlashOrBackslash(out.back())) {
    out.pop_back();
  }
  out += sep;
  out += second;
  return out;
}

std::string CollapseDotSegments(const std::string& path, char separator) {
  const char sep = SeparatorOrDefault(separator);
  std::string s = NormalizeSeparators(path, sep);

  // "\.\" becomes "\", looking at the same place again after each fold.
  for (size_t i = 0; i + 3 <= s.size();) {
    if (s[i] == sep && s[i + 1] == '.' && s[i + 2] == sep) {
      s.erase(i, 2);
    } else {
      ++i;
    }
  }
  if (s.size() > 2 && s[s.size() - 2] == sep && s.back() == '.') {
    s.pop_back();
  }
  if (s.size() > 2 && s[0] == '.' && s[1] == sep) {
    s.erase(0, 2);
  }

  // Each ".." removes the segment before it; rescan from the start after
  // every fold (paths are short).
  size_t j = 0;
  while (j < s.size()) {
    const bool stands = j != 0 && s.size() - j >= 2 && s[j] == '.' && s[j + 1] == '.' &&
                        s[j - 1] == sep && (j + 2 == s.size() || s[j + 2] == sep);
    if (!stands) {
      ++j;
      continue;
    }
    if (j == 1) {
      return std::string();  // climbs above a leading separator
    }
    size_t k = j - 2;
    while (k != 0 && s[k - 1] != sep) {
      --k;
    }
    const size_t last = j + 2 < s.size() ? j + 2 : s.size() - 1;
    s.erase(k, last - k + 1);
    j = 0;
  }
  return s;
}

bool IsAbsolutePath(const std::string& path) {
  if (path.size() < 3) {
    return false;
  }
  if (path[1] == ':') {
    return IsSlashOrBackslash(path[2]);
  }
  return path[0] == kBackslash && path[1] == kBackslash;
}

std::string ParentFolder(const std::string& path, char separator) {
  const char sep = SeparatorOrDefault(separator);
  const size_t at = path.rfind(sep);
  if (at == std::string::npos) {
    return path;
  }
  return path.substr(0, at);
}

std::string ResolvePath(const std::string& path, const std::string& baseFolder, char separator) {
  const char sep = SeparatorOrDefault(separator);
  if (IsAbsolutePath(path)) {
    return path;
  }
  if (!IsAbsolutePath(baseFolder)) {
    return std::string();
  }
  std::string resolved = CollapseDotSegments(JoinPath(baseFolder, path, sep), sep);
  return IsAbsolutePath(resolved) ? resolved : std::string();
}

char PathSeparator() {
  return kBackslash;
}
