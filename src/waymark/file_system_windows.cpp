// Windows side of the system layer: UTF-16 calls, converted with the shared
// converters (src/os/windows_text.h).
#include <windows.h>

#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_system.h"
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

// The refusal in GetLastError(): kBusy for the three errors with which a
// file that another program has open refuses a step (see FileStep).
FileStep Refusal(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileStep::kBusy;
    default: return FileStep::kFailed;
  }
}

}  // namespace

namespace fs_system {

std::FILE* OpenSharedForReading(const std::string& path, FileStep* step) {
  std::FILE* file = _wfsopen(WidePath(path).get(), L"rb", _SH_DENYNO);
  if (step != nullptr) {
    // Only a sharing refusal means a holder: access denied on reading is
    // the file's own rights, not another program.
    const DWORD error = file != nullptr ? 0 : static_cast<DWORD>(_doserrno);
    *step = file != nullptr                                                     ? FileStep::kDone
            : error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? FileStep::kBusy
                                                                                : FileStep::kFailed;
  }
  return file;
}

std::FILE* OpenTextForWriting(const std::string& path, FileStep* step) {
  std::FILE* file = nullptr;
  if (_wfopen_s(&file, WidePath(path).get(), L"w") != 0 || file == nullptr) {
    if (step != nullptr) {
      *step = Refusal(static_cast<DWORD>(_doserrno));  // the system's error behind errno
      // No file there to be held: the folder refuses new files, which no
      // wait changes.
      if (*step == FileStep::kBusy &&
          GetFileAttributesW(WidePath(path).get()) == INVALID_FILE_ATTRIBUTES &&
          GetLastError() == ERROR_FILE_NOT_FOUND) {
        *step = FileStep::kFailed;
      }
    }
    return nullptr;
  }
  if (step != nullptr) {
    *step = FileStep::kDone;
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

FileStep MoveReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(WidePath(from).get(), WidePath(to).get(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return FileStep::kDone;
  }
  return Refusal(GetLastError());
}

FileStep RemoveFile(const std::string& path) {
  return DeleteFileW(WidePath(path).get()) ? FileStep::kDone : Refusal(GetLastError());
}

bool ListFiles(const std::string& folder, std::vector<std::string>* names) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(folder + "\\*").get(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return false;
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names->push_back(os::Narrow(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

std::string FinalPath(const std::string& path) {
  // No access asked for: only the name is wanted, whoever has the file open.
  HANDLE file =
      CreateFileW(WidePath(path).get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::string();
  }
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, &name[0], static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, &name[0], static_cast<DWORD>(name.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(file);
  if (length == 0 || length >= name.size()) {
    return std::string();
  }
  name.resize(length);
  // The system's long form, \\?\C:\... or \\?\UNC\server\...: back to the
  // form every other path of the program has.
  if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    name = L"\\" + name.substr(7);
  } else if (name.compare(0, 4, L"\\\\?\\") == 0) {
    name = name.substr(4);
  }
  return os::Narrow(name);
}

namespace {

// What lies at the lock file's name when CreateFileW refused it.
FileStep ClaimRefusal(const std::string& lockPath, DWORD error, ClaimObstacle* obstacle) {
  const DWORD attributes = GetFileAttributesW(WidePath(lockPath).get());
  const DWORD lookup = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *obstacle = ClaimObstacle::kFolder;
    return FileStep::kFailed;
  }
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileStep::kBusy;
    case ERROR_ACCESS_DENIED:
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        *obstacle = ClaimObstacle::kNoAccess;
        return FileStep::kFailed;
      }
      // A claim being let go is "delete pending" for a moment, which
      // refuses both calls with access denied: busy. No file at all: the
      // folder refuses new ones.
      if (lookup == ERROR_FILE_NOT_FOUND || lookup == ERROR_PATH_NOT_FOUND) {
        *obstacle = ClaimObstacle::kFolderReadOnly;
        return FileStep::kFailed;
      }
      return FileStep::kBusy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: {
      // In a folder that is there, only a link that leads nowhere is not
      // found when asked to be created.
      const size_t cut = lockPath.rfind('\\');
      const DWORD folder = cut != std::string::npos
                               ? GetFileAttributesW(WidePath(lockPath.substr(0, cut)).get())
                               : INVALID_FILE_ATTRIBUTES;
      const bool folderThere =
          folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) != 0;
      *obstacle = folderThere ? ClaimObstacle::kBrokenLink : ClaimObstacle::kUnknown;
      return FileStep::kFailed;
    }
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_TOO_MANY_LINKS: *obstacle = ClaimObstacle::kLinkLoop; return FileStep::kFailed;
    case ERROR_WRITE_PROTECT: *obstacle = ClaimObstacle::kFolderReadOnly; return FileStep::kFailed;
    case ERROR_INVALID_PARAMETER:
      // What wine answers, to the open and to the lookup alike, for a pipe
      // (FIFO) in a Unix folder: a name that is there but no file.
      *obstacle =
          lookup == ERROR_INVALID_PARAMETER ? ClaimObstacle::kNotAFile : ClaimObstacle::kUnknown;
      return FileStep::kFailed;
    default: *obstacle = ClaimObstacle::kUnknown; return FileStep::kFailed;
  }
}

HANDLE CreateClaimFile(const std::string& lockPath) {
  // Shared with nobody, and removed by the system when the last handle
  // closes, which it does itself when the process ends (a crash, a kill).
  // Not inheritable: a child would keep the claim alive.
  return CreateFileW(
      WidePath(lockPath).get(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

FileStep TakeClaim(const std::string& lockPath, ClaimToken* token, ClaimObstacle* obstacle) {
  HANDLE file = CreateClaimFile(lockPath);
  if (file == INVALID_HANDLE_VALUE) {
    FileStep step = ClaimRefusal(lockPath, GetLastError(), obstacle);
    if (step == FileStep::kFailed && *obstacle == ClaimObstacle::kFolderReadOnly) {
      // Also what a claim let go between the two calls above looks like:
      // the folder is blamed only when a second try meets the same.
      file = CreateClaimFile(lockPath);
      if (file == INVALID_HANDLE_VALUE) {
        step = ClaimRefusal(lockPath, GetLastError(), obstacle);
        return step == FileStep::kFailed && *obstacle == ClaimObstacle::kFolderReadOnly
                   ? step
                   : FileStep::kBusy;
      }
    } else {
      return step;
    }
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    *obstacle = ClaimObstacle::kNotAFile;
    return FileStep::kFailed;
  }
  *token = static_cast<ClaimToken>(reinterpret_cast<intptr_t>(file));
  return FileStep::kDone;
}

void ReleaseClaim(const std::string& /*lockPath*/, ClaimToken token) {
  if (token != kNoClaim) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(token)));
  }
}

}  // namespace fs_system

}  // namespace waymark
