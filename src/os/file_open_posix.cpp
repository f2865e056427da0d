/*
 * Opens, reads and sizes files on POSIX through fopen, open/read and stat, and turns each failing
 * errno into an os::Error through OpenError. ReadWholeFile reads in 4096-byte pieces and empties
 * its output on any failure. SameFile compares device and inode numbers, so two spellings of one
 * file, or a link and its target, match.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_open.h"

namespace os {
namespace {

// The kind of a failure to open `path` with `number` (errno): a missing
// target of a link that is there is a broken link, not a missing file.
Error OpenError(const std::string& path, int number) {
  switch (number) {
    case ENOENT:
    case ENOTDIR: {
      struct stat link;
      // lstat looks at the link itself, not its target: when the link exists but the open found
      // nothing, it points at nothing.
      const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
      return Error{isLink ? ErrorKind::kBrokenLink : ErrorKind::kNotFound, number};
    }
    case ELOOP: return Error{ErrorKind::kLinkLoop, number};
    case EISDIR: return Error{ErrorKind::kIsFolder, number};
    case EACCES:
    case EPERM: return Error{ErrorKind::kNoAccess, number};
    default: return Error{ErrorKind::kOther, number};
  }
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode, Error* error) {
  // Cleared so that a failing fopen that sets no errno leaves 0, which OpenError answers as kOther
  // with code 0.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (error != nullptr) {
    *error = file != nullptr ? Error{} : OpenError(path, errno);
  }
  return file;
}

Error ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes) {
  bytes->clear();
  // O_CLOEXEC keeps the descriptor out of programs this process starts.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return OpenError(path, errno);
  }
  Error error;
  struct stat info;
  // open can succeed on a folder, so a folder is told apart before reading; a failing fstat is
  // passed over and reading goes on.
  if (fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
    error = Error{ErrorKind::kIsFolder, EISDIR};
  }
  char buffer[4096];
  while (!error) {
    const ssize_t got = read(file, buffer, sizeof buffer);
    if (got < 0) {
      // EINTR means a signal cut the read short, and the loop simply reads again.
      if (errno != EINTR) {
        error = OpenError(path, errno);
      }
      continue;
    }
    if (got == 0) {
      break;
    }
    // Checked before appending: with maxBytes 10, pieces of 6 and 6 make 12 > 10, so kTooLarge and
    // no bytes; exactly 10 passes.
    if (bytes->size() + static_cast<size_t>(got) > maxBytes) {
      error = Error{ErrorKind::kTooLarge, 0};
      break;
    }
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(file);
  if (error) {
    bytes->clear();
  }
  return error;
}

Error FileSize(const std::string& path, uint64_t* size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return OpenError(path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    return Error{ErrorKind::kIsFolder, EISDIR};
  }
  *size = static_cast<uint64_t>(info.st_size);
  return Error{};
}

// fopen here takes the same UTF-8 bytes, so the path passes unchanged.
std::string CRuntimePath(const std::string& path) { return path; }

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a, b;
  return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace os
