// waymark's path arithmetic: pure functions on path strings, no system calls
// (file_utils.h reads and writes files).
//
// Error contract of this layer: paths are UTF-8 byte strings, and the empty
// string is the failure value of every path operation. The program's own
// separator is the backslash; a separator argument of 0 stands for it. Only
// at the boundary to the system are paths converted to UTF-16
// (file_system_*.cpp).
#pragma once

#include <string>

namespace waymark {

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

}  // namespace waymark
