// Why a system call failed, as the os layer answers it (os.h): the kind a
// caller acts on or words for the user, and the system's own number for
// everything else. Like LLVM's FileSystem.h answering with std::error_code,
// a failure carries its reason back; no caller reads errno or GetLastError
// beside an os:: call. One file per system for the words
// (error_windows.cpp, error_posix.cpp).
#pragma once

#include <string>

namespace os {

enum class ErrorKind {
  kNone,        // no failure
  kNotFound,    // nothing at the path, or a folder on the way is missing
  kIsFolder,    // a folder where a file was asked for
  kNoAccess,    // the user may not do this with it
  kBrokenLink,  // a link whose target does not exist
  kLinkLoop,    // links that lead back into themselves
  kTooLarge,    // larger than the caller's limit
  kOther,       // anything else: the system's number says what
};

struct Error {
  ErrorKind kind = ErrorKind::kNone;
  int code = 0;  // errno, or GetLastError() on Windows; 0 when none applies

  explicit operator bool() const { return kind != ErrorKind::kNone; }
};

// The system's own words for the error's number ("Permission denied"), or
// a few words for the kind when it has no number; "" for no failure.
std::string ErrorText(const Error& error);

}  // namespace os
