// Who made a report stays out of it: the user's home folder and name are
// replaced by %USERPROFILE% and %USERNAME% in every member.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

struct Identity {
  std::string name;  // the user's name; empty: none known
  std::string home;  // the home folder; empty: none known
};

// `text` with every `identity.home` (ASCII letters in any case, '\' and '/'
// alike, so C:\Users\Jo and c:/users/jo both) replaced by %USERPROFILE%,
// and after that every `identity.name` that stands as a whole word (no
// letter or digit right before or after it, in any case) by %USERNAME%: a
// user "ann" leaves "annual" and "Joanna" as they are.
std::string Redact(const std::string& text, const Identity& identity);

// The newest part of `text` of at most `cap` bytes, starting at a line's
// beginning, with one line before it saying how much was left out (counting
// `droppedBefore` bytes that went earlier); `text` itself when it fits.
std::string NewestPart(const std::string& text, size_t cap, size_t droppedBefore = 0);

// Text gathered as it comes that keeps only about its newest `cap` bytes
// (NewestPart of what it keeps gives the member).
class TailText {
 public:
  explicit TailText(size_t cap) : cap_(cap) {}
  void Append(const std::string& text);
  // At most `cap` bytes, the newest, with the line that says what went.
  std::string Text() const;

 private:
  size_t cap_;
  size_t dropped_ = 0;
  std::string kept_;
};

}  // namespace sim
