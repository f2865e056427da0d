#include <windows.h>

#include "file_open.h"
#include "windows_text.h"

namespace os {

namespace {

// The kind of a failure to open `path` with `number` (GetLastError()). A
// folder refuses a file's opening as access denied, and a link whose target
// is missing answers "not found" though the link itself is there.
Error OpenError(const std::string& path, DWORD number) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  const bool there = attributes != INVALID_FILE_ATTRIBUTES;
  const bool link = there && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const int code = static_cast<int>(number);
  switch (number) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Error{link ? ErrorKind::kBrokenLink : ErrorKind::kNotFound, code};
    case ERROR_CANT_RESOLVE_FILENAME: return Error{ErrorKind::kLinkLoop, code};
    case ERROR_ACCESS_DENIED:
      if (there && !link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Error{ErrorKind::kIsFolder, code};
      }
      return Error{ErrorKind::kNoAccess, code};
    default: return Error{ErrorKind::kOther, code};
  }
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode, Error* error) {
  SetLastError(ERROR_SUCCESS);
  std::FILE* file = _wfopen(Widen(path).c_str(), Widen(mode).c_str());
  if (error != nullptr) {
    const DWORD number = GetLastError();
    *error = file != nullptr
                 ? Error{}
                 : OpenError(path, number != ERROR_SUCCESS ? number : ERROR_INVALID_FUNCTION);
  }
  return file;
}

Error ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes) {
  bytes->clear();
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return OpenError(path, GetLastError());
  }
  Error error;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      error = OpenError(path, GetLastError());
      break;
    }
    if (got == 0) {
      break;
    }
    if (bytes->size() + got > maxBytes) {
      error = Error{ErrorKind::kTooLarge, 0};
      break;
    }
    bytes->append(buffer, got);
  }
  CloseHandle(file);
  if (error) {
    bytes->clear();
  }
  return error;
}

Error FileSize(const std::string& path, uint64_t* size) {
  // Opened for no access, only to follow a link to its target's size.
  const HANDLE file =
      CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return OpenError(path, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info;
  Error error;
  if (!GetFileInformationByHandle(file, &info)) {
    error = Error{ErrorKind::kOther, static_cast<int>(GetLastError())};
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = Error{ErrorKind::kIsFolder, ERROR_DIRECTORY};
  } else {
    *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  CloseHandle(file);
  return error;
}

std::string CRuntimePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size,
                      nullptr, nullptr);
  return narrow;
}

namespace {

// The volume and the file's index on it; false when it cannot be opened.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  // No access asked for: only the attributes are read, so that a file held
  // open by another program (the trace being written) can still be looked at.
  const HANDLE file =
      CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

bool SameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return FileIdentity(first, &a) && FileIdentity(second, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace os
