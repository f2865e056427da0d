#include "report/redaction.h"

#include "format.h"

namespace sim {
namespace {

char FoldChar(char c) {
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c - 'A' + 'a');
  }
  return c == '\\' ? '/' : c;
}

// Letters and digits of any script: bytes of UTF-8 sequences count as
// letters, so that "Jörg" is one word.
bool WordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

bool MatchesAt(const std::string& text, size_t at, const std::string& what) {
  if (at + what.size() > text.size()) {
    return false;
  }
  for (size_t i = 0; i < what.size(); ++i) {
    if (FoldChar(text[at + i]) != FoldChar(what[i])) {
      return false;
    }
  }
  return true;
}

// `wholeWord`: no letter or digit on either side; otherwise only none right
// after it (C:\Users\ann is not the start of C:\Users\annual).
std::string Replace(const std::string& text, const std::string& what, const std::string& by,
                    bool wholeWord) {
  if (what.empty()) {
    return text;
  }
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t after = i + what.size();
    if (MatchesAt(text, i, what) && (after == text.size() || !WordByte(text[after])) &&
        (!wholeWord || i == 0 || !WordByte(text[i - 1]))) {
      out += by;
      i += what.size();
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

// A home folder written with a separator at its end matches both ways.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
    folder.pop_back();
  }
  return folder;
}

}  // namespace

std::string Redact(const std::string& text, const Identity& identity) {
  // The folder first: it holds the name, which would otherwise break it up.
  const std::string home = WithoutTrailingSeparator(identity.home);
  // A home of one character ("/") would eat every separator.
  const std::string folded = home.size() > 1 ? Replace(text, home, "%USERPROFILE%", false) : text;
  return Replace(folded, identity.name, "%USERNAME%", true);
}

std::string NewestPart(const std::string& text, size_t cap, size_t droppedBefore) {
  if (text.size() <= cap && droppedBefore == 0) {
    return text;
  }
  // Room for the line that says what went; it counts toward the cap.
  constexpr size_t kNoteRoom = 128;
  const size_t room = cap > kNoteRoom ? cap - kNoteRoom : 0;
  size_t start = text.size() > room ? text.size() - room : 0;
  if (start > 0 && text[start - 1] != '\n') {
    // From the next line's beginning, unless no line ends in the part.
    const size_t lineEnd = text.find('\n', start);
    if (lineEnd != std::string::npos && lineEnd + 1 < text.size()) {
      start = lineEnd + 1;
    }
  }
  return os::Format("[the first %llu bytes left out: the report keeps the newest %llu bytes]\n",
                    static_cast<unsigned long long>(droppedBefore + start),
                    static_cast<unsigned long long>(cap)) +
         text.substr(start);
}

void TailText::Append(const std::string& text) {
  kept_ += text;
  // Trimmed in steps of at least `cap`, so that appending stays cheap.
  if (kept_.size() > 2 * cap_) {
    const size_t drop = kept_.size() - cap_;
    dropped_ += drop;
    kept_.erase(0, drop);
  }
}

std::string TailText::Text() const { return NewestPart(kept_, cap_, dropped_); }

}  // namespace sim
