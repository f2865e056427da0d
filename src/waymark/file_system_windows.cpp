// Windows side of the system layer: UTF-16 calls, converted with the shared
// converters (src/os/windows_text.h).
#include <windows.h>
#include <shlobj.h>

#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_system.h"
#include "path_utils.h"
#include "windows_text.h"

namespace waymark {

namespace {

// Lives as long as the call that needs it.
class WidePath {
 public:
  explicit WidePath(const std::string& path) : text_(os::Widen(path)) {}
  const wchar_t* get() const { return text_.c_str(); }

 private:
  std::wstring text_;
};

}  // namespace

std::string GetLocalAppDataPath() {
  wchar_t folder[MAX_PATH] = {0};
  // CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE: the shell creates it if missing.
  const HRESULT result = SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                          SHGFP_TYPE_CURRENT, folder);
  if (FAILED(result)) {
    return std::string();
  }
  return os::Narrow(folder);
}

namespace fs_system {

std::FILE* OpenSharedForReading(const std::string& path) {
  return _wfsopen(WidePath(path).get(), L"rb", _SH_DENYNO);
}

std::FILE* OpenTextForWriting(const std::string& path) {
  std::FILE* file = nullptr;
  if (_wfopen_s(&file, WidePath(path).get(), L"w") != 0) {
    return nullptr;
  }
  return file;
}

bool FlushToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

bool StatIsDirectory(const std::string& path) {
  struct _stat64 status;
  return _wstat64(WidePath(path).get(), &status) == 0 && (status.st_mode & 0x4000) != 0;
}

bool StatEntry(const std::string& path, bool* isFile, long long* size) {
  struct _stat64 status;
  if (_wstat64(WidePath(path).get(), &status) != 0) {
    return false;
  }
  *isFile = (status.st_mode & _S_IFMT) == _S_IFREG;
  *size = status.st_size;
  return true;
}

bool CreateOneDirectory(const std::string& path, bool* alreadyExists) {
  if (CreateDirectoryW(WidePath(path).get(), nullptr)) {
    return true;
  }
  *alreadyExists = GetLastError() == ERROR_ALREADY_EXISTS;
  return false;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(WidePath(from).get(), WidePath(to).get(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WidePath(path).get()) != 0; }

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace fs_system

}  // namespace waymark
