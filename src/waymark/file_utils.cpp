// Whole-file reading and writing and folder creation, on top of the narrow
// system layer in file_system_*.cpp.
#include "file_utils.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "file_system.h"
#include "path_utils.h"

namespace waymark {

bool IsDirectory(const std::string& path) {
  std::string normalized = NormalizeSeparators(path, PathSeparator());
  if (normalized.empty()) {
    return false;
  }
  if (normalized.back() == PathSeparator()) {
    normalized.pop_back();
  }
  return fs_detail::StatIsDirectory(normalized);
}

std::unique_ptr<char[]> ReadFileBytes(const std::string& path, int32_t* size) {
  std::FILE* file = fs_detail::OpenSharedForReading(path);
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<char[]> bytes;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    length = std::ftell(file);
  }
  // The registry is small; anything that does not fit the signed 32-bit
  // count is refused rather than truncated.
  if (length > 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes.reset(new (std::nothrow) char[static_cast<size_t>(length)]);
    if (bytes != nullptr && std::fread(bytes.get(), static_cast<size_t>(length), 1, file) != 1) {
      bytes.reset();
    }
  }
  std::fclose(file);
  if (bytes != nullptr && size != nullptr) {
    *size = static_cast<int32_t>(length);
  }
  return bytes;
}

std::string ReadTextFile(const std::string& path) {
  int32_t size = 0;
  const std::unique_ptr<char[]> bytes = ReadFileBytes(path, &size);
  if (bytes == nullptr) {
    return std::string();
  }
  // In place: a LF whose predecessor in the file is a CR takes that CR's
  // place; a lone CR stays.
  int32_t kept = 1;
  char previous = bytes[0];
  for (int32_t i = 1; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\n' && previous == '\r') {
      bytes[kept - 1] = c;
    } else {
      bytes[kept++] = c;
    }
    previous = c;
  }
  return std::string(bytes.get(), static_cast<size_t>(kept));
}

bool WriteTextFile(const std::string& path, const char* text) {
  std::FILE* file = fs_detail::OpenTextForWriting(path);
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fputs(text != nullptr ? text : "", file) >= 0;
  std::fclose(file);
  return written;
}

bool ReplaceTextFile(const std::string& path, const char* text) {
  // Beside the target, so that the move stays on one volume; the process id
  // keeps two concurrent writers apart.
  const std::string temporary = path + "." + std::to_string(fs_detail::CurrentProcessId()) + ".tmp";
  bool ok = false;
  std::FILE* file = fs_detail::OpenTextForWriting(temporary);
  if (file != nullptr) {
    // Unlike WriteTextFile, every step counts here: a full disk may only show
    // when the buffer is flushed or the file closed.
    ok = std::fputs(text != nullptr ? text : "", file) >= 0;
    ok = std::fflush(file) == 0 && ok;
    ok = fs_detail::FlushToDisk(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    ok = ok && fs_detail::MoveReplacing(temporary, path);
    if (!ok) {
      fs_detail::RemoveFile(temporary);
    }
  }
  return ok;
}

PathEntry QueryPathEntry(const std::string& path) {
  bool isFile = false;
  long long size = 0;
  if (!fs_detail::StatEntry(path, &isFile, &size)) {
    return PathEntry::kNone;
  }
  if (!isFile) {
    return PathEntry::kOther;
  }
  return size == 0 ? PathEntry::kEmptyFile : PathEntry::kNonEmptyFile;
}

bool MakeDirectory(const char* path) {
  bool alreadyExists = false;
  return fs_detail::CreateOneDirectory(path != nullptr ? path : "", &alreadyExists) ||
         alreadyExists;
}

bool CreateDirectories(const char* path) {
  const std::string whole = path != nullptr ? path : "";
  if (IsDirectory(whole)) {
    return true;
  }
  const char sep = PathSeparator();
  // Backward pass: the rightmost existing ancestor folder.
  size_t start = 0;
  for (size_t i = whole.size(); i-- > 1;) {
    if (whole[i] == sep && IsDirectory(whole.substr(0, i))) {
      start = i + 1;
      break;
    }
  }
  // Forward pass: create each missing ancestor; a failure shows in the final
  // step.
  for (size_t i = start; i < whole.size(); ++i) {
    if (whole[i] == sep) {
      bool alreadyExists = false;
      fs_detail::CreateOneDirectory(whole.substr(0, i), &alreadyExists);
    }
  }
  return MakeDirectory(whole.c_str());
}

}  // namespace waymark
