// The files a run writes (--calls, --plot): every write is checked, so that
// a file that could not be written in full is named with the system's
// reason instead of being taken for written.
#pragma once

#include <cstdio>
#include <string>

namespace sim {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates (or empties) the file; `what` names it in messages ("the call
  // list"). False with Error() set when it cannot be created.
  bool Open(const std::string& path, const std::string& what);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends; the first failure is kept for Close().
  void Write(const std::string& text);
  // Closes the file. False when it could not be written in full: a write,
  // the last flush or the close failed (a full disk, a lost drive).
  bool Close();
  // "cannot write the call list calls.txt in full: No space left on device"
  const std::string& Error() const { return error_; }

 private:
  void Failed(const char* verb, int error);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string what_;
  std::string error_;
};

// The system's reason for a C runtime error number ("No space left on
// device"); "an unknown error" for 0 or below.
std::string SystemReason(int error);

// Whether two paths name one file, existing or still to be created: the same
// text, one existing file (SameFile), or the same name (letter case aside,
// as Windows compares names) in one existing folder.
bool NameOneFile(const std::string& first, const std::string& second);

}  // namespace sim
