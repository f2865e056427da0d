// Standard error of this test process, taken from the file descriptor down so
// that what the C runtime writes lands there too (Windows build only).
#pragma once

#include <io.h>

#include <cstdio>
#include <string>

namespace waymark {

// Standard error of this process while it lives, as text with LF line ends.
class CapturedStderr {
 public:
  CapturedStderr() {
    std::fflush(stderr);
    capture_ = std::tmpfile();
    saved_ = _dup(2);
    _dup2(_fileno(capture_), 2);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // Gives standard error back and returns what was written meanwhile; once.
  std::string Text() {
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    std::string text;
    std::rewind(capture_);
    for (int c; (c = std::fgetc(capture_)) != EOF;) {
      if (c != '\r') {
        text.push_back(static_cast<char>(c));
      }
    }
    std::fclose(capture_);
    return text;
  }

 private:
  std::FILE* capture_;
  int saved_;
};

}  // namespace waymark
