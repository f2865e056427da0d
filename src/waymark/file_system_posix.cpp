// POSIX side of the system layer. waymark itself is a Windows program; this
// build exists so that the file code can be tested natively. Paths arrive
// with backslash separators (the program's own form) and are handed to the
// system with slashes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "file_system.h"

namespace waymark {

namespace {

std::string SystemPath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    }
  }
  return out;
}

}  // namespace

namespace fs_system {

std::FILE* OpenSharedForReading(const std::string& path, FileStep* step) {
  std::FILE* file = std::fopen(SystemPath(path).c_str(), "rb");
  if (step != nullptr) {
    // Nothing here holds a file against another program.
    *step = file != nullptr ? FileStep::kDone : FileStep::kFailed;
  }
  return file;
}

std::FILE* OpenTextForWriting(const std::string& path, FileStep* step) {
  std::FILE* file = std::fopen(SystemPath(path).c_str(), "w");
  if (step != nullptr) {
    // Nothing here holds a file against another program.
    *step = file != nullptr ? FileStep::kDone : FileStep::kFailed;
  }
  return file;
}

bool FlushToDisk(std::FILE* file) { return fsync(fileno(file)) == 0; }

bool StatIsDirectory(const std::string& path) {
  struct stat status;
  return stat(SystemPath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool StatEntry(const std::string& path, bool* isFile, long long* size) {
  struct stat status;
  if (stat(SystemPath(path).c_str(), &status) != 0) {
    return false;
  }
  *isFile = S_ISREG(status.st_mode);
  *size = static_cast<long long>(status.st_size);
  return true;
}

bool CreateOneDirectory(const std::string& path, bool* alreadyExists) {
  if (mkdir(SystemPath(path).c_str(), 0777) == 0) {
    return true;
  }
  *alreadyExists = errno == EEXIST;
  return false;
}

FileStep MoveReplacing(const std::string& from, const std::string& to) {
  return std::rename(SystemPath(from).c_str(), SystemPath(to).c_str()) == 0 ? FileStep::kDone
                                                                            : FileStep::kFailed;
}

FileStep RemoveFile(const std::string& path) {
  return std::remove(SystemPath(path).c_str()) == 0 ? FileStep::kDone : FileStep::kFailed;
}

bool ListFiles(const std::string& folder, std::vector<std::string>* names) {
  const std::string system = SystemPath(folder);
  DIR* listing = opendir(system.c_str());
  if (listing == nullptr) {
    return false;
  }
  while (const dirent* entry = readdir(listing)) {
    struct stat status;
    if (stat((system + "/" + entry->d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      names->push_back(entry->d_name);
    }
  }
  closedir(listing);
  return true;
}

std::string FinalPath(const std::string& path) {
  char* resolved = realpath(SystemPath(path).c_str(), nullptr);
  if (resolved == nullptr) {
    return std::string();
  }
  std::string out = resolved;
  std::free(resolved);
  for (char& c : out) {
    if (c == '/') {
      c = '\\';
    }
  }
  return out;
}

FileStep TakeClaim(const std::string& lockPath, ClaimToken* token, ClaimObstacle* obstacle) {
  const std::string system = SystemPath(lockPath);
  // A link that leads nowhere would otherwise be followed and its target
  // created wherever it points.
  struct stat link;
  struct stat named;
  if (lstat(system.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      stat(system.c_str(), &named) != 0) {
    *obstacle = errno == ELOOP ? ClaimObstacle::kLinkLoop : ClaimObstacle::kBrokenLink;
    return FileStep::kFailed;
  }
  // Not blocking: a pipe in the lock file's place must not hang the edit.
  const int file = open(system.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (file < 0) {
    const int error = errno;
    const bool exists = lstat(system.c_str(), &link) == 0;
    switch (error) {
      case EISDIR: *obstacle = ClaimObstacle::kFolder; break;
      case ELOOP: *obstacle = ClaimObstacle::kLinkLoop; break;
      case EACCES:
      case EPERM:
        *obstacle = exists ? ClaimObstacle::kNoAccess : ClaimObstacle::kFolderReadOnly;
        break;
      case EROFS: *obstacle = ClaimObstacle::kFolderReadOnly; break;
      case ENXIO: *obstacle = ClaimObstacle::kNotAFile; break;  // a socket
      default: *obstacle = ClaimObstacle::kUnknown; break;
    }
    return FileStep::kFailed;
  }
  struct stat opened;
  if (fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(file);
    *obstacle = ClaimObstacle::kNotAFile;
    return FileStep::kFailed;
  }
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(file);
    if (error == EWOULDBLOCK) {
      return FileStep::kBusy;
    }
    *obstacle = ClaimObstacle::kUnknown;
    return FileStep::kFailed;
  }
  // The holder before us may have removed the file between our open and our
  // lock: then we hold a file nobody else will open. Busy: try again.
  if (stat(system.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    close(file);
    return FileStep::kBusy;
  }
  *token = file;
  return FileStep::kDone;
}

void ReleaseClaim(const std::string& lockPath, ClaimToken token) {
  if (token != kNoClaim) {
    // Removed while still locked, so that nobody locks the name we remove.
    unlink(SystemPath(lockPath).c_str());
    close(static_cast<int>(token));
  }
}

}  // namespace fs_system

}  // namespace waymark
