// Path string operations: pure functions, no system calls.
#include "path_utils.h"

namespace waymark {

namespace {

const char kBackslash = '\\';
const char kSlash = '/';

// A separator argument of 0 means the backslash; each public function below settles its separator
// through this first.
char SeparatorOrDefault(char separator) { return separator == 0 ? kBackslash : separator; }

bool IsSlashOrBackslash(char c) { return c == kSlash || c == kBackslash; }

}  // namespace

std::string NormalizeSeparators(const std::string& path, char separator) {
  const char sep = SeparatorOrDefault(separator);
  std::string out = path;
  for (char& c : out) {
    // Both kinds are rewritten, so "C:/a\b" with the default becomes "C:\a\b".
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
  // Only one trailing separator is dropped: "C:\a\" joined with "b" gives "C:\a\b".
  if (IsSlashOrBackslash(out.back())) {
    out.pop_back();
  }
  out += sep;
  out += second;
  return out;
}

std::string CollapseDotSegments(const std::string& path, char separator) {
  const char sep = SeparatorOrDefault(separator);
  // Separators are unified first, so the scans below compare only against sep.
  std::string s = NormalizeSeparators(path, sep);

  // "\.\" becomes "\", looking at the same place again after each fold.
  for (size_t i = 0; i + 3 <= s.size();) {
    if (s[i] == sep && s[i + 1] == '.' && s[i + 2] == sep) {
      // Erasing "\." leaves i on the kept separator, so "a\.\.\b" folds twice into "a\b".
      s.erase(i, 2);
    } else {
      ++i;
    }
  }
  // A trailing "\." loses only its dot: "C:\a\." becomes "C:\a\".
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
    // k walks back from the separator before ".." to the start of the previous segment; the erase
    // takes that segment, the ".." and the separator after it when there is one, so "C:\a\b\..\c"
    // becomes "C:\a\c".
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
  // Only a drive form followed by a separator, or the double-backslash prefix, counts; "C:a" and
  // "\a" are relative.
  return path[0] == kBackslash && path[1] == kBackslash;
}

std::string ParentFolder(const std::string& path, char separator) {
  const char sep = SeparatorOrDefault(separator);
  // Only the chosen separator is searched for, so "a/b" with the default separator gives "a/b".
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
  // Climbing past the drive removes it: base "C:\a" with "..\..\x" collapses to "x", which is not
  // absolute, so the answer is "".
  return IsAbsolutePath(resolved) ? resolved : std::string();
}

char PathSeparator() { return kBackslash; }

}  // namespace waymark
