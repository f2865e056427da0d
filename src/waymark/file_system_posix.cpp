// POSIX side of the system layer. waymark itself is a Windows program; this
// build exists so that the file code can be tested natively. Paths arrive
// with backslash separators (the program's own form) and are handed to the
// system with slashes.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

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

std::FILE* OpenSharedForReading(const std::string& path) {
  return std::fopen(SystemPath(path).c_str(), "rb");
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

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

bool ProcessMayRun(unsigned long id) {
  if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) {
    return false;  // no process has such an id (and kill would mean a group)
  }
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void Pause(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace fs_system

}  // namespace waymark
