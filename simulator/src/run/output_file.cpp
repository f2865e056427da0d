/*
 * Wraps a C stream so that every failure is caught and kept. Failed stores only the first message,
 * Write does nothing after a failure, and Close flushes and closes the stream, then reports
 * whether anything failed. NameOneFile tells whether two paths would write to one file.
 */
#include "run/output_file.h"

#include <cerrno>
#include <cstring>

#include "file_open.h"
#include "path_split.h"
#include "text_compare.h"

namespace sim {

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

std::string SystemReason(int error) {
  return error > 0 ? std::strerror(error) : "an unknown error";
}

void OutputFile::Failed(const char* verb, int error) {
  // Later failures usually follow from the first, so only the first is kept.
  if (error_.empty()) {
    error_ = std::string("cannot ") + verb + " " + what_ + " " + path_ +
             (verb[0] == 'w' ? " in full: " : ": ") + SystemReason(error);
  }
}

bool OutputFile::Open(const std::string& path, const std::string& what) {
  path_ = path;
  what_ = what;
  error_.clear();
  // If the call fails without setting errno, the 0 left here gives "an unknown error".
  errno = 0;
  file_ = os::OpenFile(path, "wb");
  if (file_ == nullptr) {
    Failed("create", errno);
    return false;
  }
  return true;
}

void OutputFile::Write(const std::string& text) {
  if (file_ == nullptr || !error_.empty()) {
    return;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    Failed("write", errno);
  }
}

bool OutputFile::Close() {
  if (file_ == nullptr) {
    return error_.empty();
  }
  // A buffered write fails only here, when the last of it reaches the disk.
  errno = 0;
  if (std::fflush(file_) != 0) {
    Failed("write", errno);
  }
  errno = 0;
  if (std::fclose(file_) != 0) {
    Failed("write", errno);
  }
  // With file_ cleared, the destructor does not close the stream a second time, and a repeated
  // Close returns the kept result.
  file_ = nullptr;
  return error_.empty();
}

bool NameOneFile(const std::string& first, const std::string& second) {
  if (first == second || os::SameFile(first, second)) {
    return true;
  }
  // A file not yet created cannot be matched by SameFile, so its folder and its case-insensitive
  // name are compared instead.
  return os::EqualIgnoringAsciiCase(os::FileNameOf(first), os::FileNameOf(second)) &&
         os::SameFile(os::FolderOf(first), os::FolderOf(second));
}

}  // namespace sim
