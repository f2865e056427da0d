// Path strings and file access for waymark.
//
// Paths are UTF-8 byte strings; the empty string is the failure value of
// every path operation. The program's own separator is the backslash; a
// separator argument of 0 stands for it. Only at the boundary to the system
// are paths converted to UTF-16 (file_system_*.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace waymark {

// --- Folders the system reports -------------------------------------------

// The user's local application-data folder, or "" when it cannot be found.
// (Windows only; the POSIX build has no such folder and answers "".)
std::string GetLocalAppDataPath();

// --- Path string operations -----------------------------------------------

// Every slash and backslash replaced by the separator.
std::string NormalizeSeparators(const std::string& path, char separator = 0);

// first + separator + second; one trailing slash or backslash of the first
// part is dropped; an empty first part gives the second part unchanged.
std::string JoinPath(const std::string& first, const std::string& second, char separator = 0);

// Folds "." and ".." segments; "" when ".." follows a leading separator.
std::string CollapseDotSegments(const std::string& path, char separator = 0);

// "X:\", "X:/" (at least three characters) or a leading "\\".
bool IsAbsolutePath(const std::string& path);

// Everything before the last separator; the whole path when there is none.
std::string ParentFolder(const std::string& path, char separator = 0);

// An absolute path unchanged; otherwise the path joined to the absolute base
// folder and collapsed; "" when the base is relative or the result is not
// absolute.
std::string ResolvePath(const std::string& path, const std::string& baseFolder, char separator = 0);

char PathSeparator();

// --- Files and folders ----------------------------------------------------

// True when the path names an existing folder (one trailing separator is
// allowed).
bool IsDirectory(const std::string& path);

// The whole file as a new[]-allocated array owned by the caller, or null when
// it cannot be opened, is empty, or cannot be read as one block. The size is
// stored through `size` on success only.
char* ReadFileBytes(const std::string& path, int32_t* size = nullptr);

// The file's text with every CR LF turned into LF; "" when the file is
// missing, unreadable or empty.
std::string ReadTextFile(const std::string& path);

// Creates or empties the file and writes the text in the platform's text
// mode (CR LF line ends on Windows).
bool WriteTextFile(const std::string& path, const char* text);

// Writes the text (same bytes as WriteTextFile) to a temporary file beside
// `path`, flushes it to disk and then puts it in place of `path` in one step,
// so that `path` holds either its old or its new content, never a part.
// The temporary file is removed on every failure.
bool ReplaceTextFile(const std::string& path, const char* text);

// What lies at a path, without opening it.
enum class PathEntry { None, EmptyFile, NonEmptyFile, Other };
PathEntry QueryPathEntry(const std::string& path);

// Creates one folder; true also when the name already exists.
bool MakeDirectory(const char* path);

// Creates the folder and any missing parents (backslash-separated); the
// result is that of creating the full path last.
bool CreateDirectories(const char* path);

}  // namespace waymark
