// Path operations and both UTF converters on arbitrary bytes: never a crash
// or an out-of-bounds read; valid UTF-8 survives the trip through UTF-16
// unchanged, and valid UTF-16 the trip through UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "path_utils.h"
#include "utf.h"
#include "utf8_check.h"

using namespace waymark;  // the tool exercises waymark throughout

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stdout, "path invariant broken: %s\n", what);
    std::abort();
  }
}

bool IsValidUtf16(const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

void PathOperations(const std::string& a, const std::string& b, char separator) {
  const std::string normalized = NormalizeSeparators(a, separator);
  Check(normalized.size() == a.size(), "NormalizeSeparators changed the length");
  const std::string joined = JoinPath(a, b, separator);
  Check(joined.size() <= a.size() + 1 + b.size(), "JoinPath grew too much");
  const std::string collapsed = CollapseDotSegments(a, separator);
  Check(collapsed.size() <= a.size(), "CollapseDotSegments grew");
  const std::string parent = ParentFolder(a, separator);
  Check(parent.size() <= a.size(), "ParentFolder grew");
  const std::string resolved = ResolvePath(a, b, separator);
  Check(resolved.empty() || IsAbsolutePath(resolved), "ResolvePath gave a relative path");
  if (IsAbsolutePath(a)) {
    Check(resolved == a, "ResolvePath changed an absolute path");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // Path strings may hold any byte, NUL included.
  const size_t half = size / 2;
  const std::string a = bytes.substr(0, half);
  const std::string b = bytes.substr(half);
  PathOperations(a, b, 0);
  PathOperations(a, b, '/');
  if (size != 0) {
    PathOperations(b, a, static_cast<char>(data[0]));
  }
  (void)IsAbsolutePath(bytes);

  // The converters read up to the terminator.
  const std::string text(bytes.c_str());
  const std::u16string wide = os::Utf8ToUtf16(text.c_str());
  const std::string back = os::Utf16ToUtf8(wide.c_str());
  if (IsValidUtf8(text)) {
    Check(back == text, "valid UTF-8 changed in the round trip through UTF-16");
  }

  // The same bytes as UTF-16 units (little-endian), up to a 0 unit.
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      break;
    }
    units.push_back(unit);
  }
  const std::string utf8 = os::Utf16ToUtf8(units.c_str());
  const std::u16string again = os::Utf8ToUtf16(utf8.c_str());
  if (IsValidUtf16(units)) {
    Check(again == units, "valid UTF-16 changed in the round trip through UTF-8");
    Check(IsValidUtf8(utf8), "valid UTF-16 gave invalid UTF-8");
  }
  Check(os::Utf8ToUtf16(nullptr).empty() && os::Utf16ToUtf8(nullptr).empty(), "null is not empty");
  return 0;
}
