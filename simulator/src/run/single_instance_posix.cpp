/*
 * Claims the single run with an exclusive, non-blocking flock on the program's path plus ".lock",
 * creating that file when it is absent.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "program_path.h"
#include "run/single_instance.h"

namespace sim {

InstanceClaim ClaimSingleRun() {
  const std::string program = os::ThisProgramPath();
  if (program.empty()) {
    return InstanceClaim::kUnknown;
  }
  // Left open: the lock goes with the process, however it ends.
  const int file = open((program + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) {
    return InstanceClaim::kUnknown;
  }
  if (flock(file, LOCK_EX | LOCK_NB) == 0) {
    return InstanceClaim::kOurs;
  }
  // Only EWOULDBLOCK means another run holds the lock; other failures give kUnknown.
  const bool taken = errno == EWOULDBLOCK;
  close(file);
  return taken ? InstanceClaim::kTaken : InstanceClaim::kUnknown;
}

}  // namespace sim
