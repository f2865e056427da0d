// waymark's calls into the system layer, handed to the real one (process ids
// and pauses to the thread service). Kept apart so that a test can put its
// own fs_detail in front of fs_system.
#include "file_system.h"
#include "threads.h"

namespace waymark {

namespace fs_detail {

std::FILE* OpenSharedForReading(const std::string& path, FileStep* step) {
  return fs_system::OpenSharedForReading(path, step);
}
std::FILE* OpenTextForWriting(const std::string& path, FileStep* step) {
  return fs_system::OpenTextForWriting(path, step);
}
bool FlushToDisk(std::FILE* file) { return fs_system::FlushToDisk(file); }
bool StatIsDirectory(const std::string& path) { return fs_system::StatIsDirectory(path); }
bool StatEntry(const std::string& path, bool* isFile, long long* size) {
  return fs_system::StatEntry(path, isFile, size);
}
bool CreateOneDirectory(const std::string& path, bool* alreadyExists) {
  return fs_system::CreateOneDirectory(path, alreadyExists);
}
FileStep MoveReplacing(const std::string& from, const std::string& to) {
  return fs_system::MoveReplacing(from, to);
}
FileStep RemoveFile(const std::string& path) { return fs_system::RemoveFile(path); }
bool ListFiles(const std::string& folder, std::vector<std::string>* names) {
  return fs_system::ListFiles(folder, names);
}
unsigned long CurrentProcessId() { return os::CurrentProcessId(); }
bool ProcessMayRun(unsigned long id) { return os::ProcessMayRun(id); }
void Pause(unsigned milliseconds) { os::PauseMilliseconds(milliseconds); }
std::string FinalPath(const std::string& path) { return fs_system::FinalPath(path); }
FileStep TakeClaim(const std::string& lockPath, ClaimToken* token, ClaimObstacle* obstacle) {
  return fs_system::TakeClaim(lockPath, token, obstacle);
}
void ReleaseClaim(const std::string& lockPath, ClaimToken token) {
  fs_system::ReleaseClaim(lockPath, token);
}

}  // namespace fs_detail

}  // namespace waymark
