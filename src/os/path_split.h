// A path taken apart at its last separator, slash or backslash alike, so that
// the same code serves Windows paths (also under wine) and POSIX paths. Pure
// functions, no system calls. (waymark's own path arithmetic, with its one
// separator, is in src/waymark/path_utils.h.)
#pragma once

#include <string>

namespace os {

// The folder part of `path`, without the last separator; "." when there is
// none.
std::string FolderOf(const std::string& path);

// The part after the last separator; the whole path when there is none.
std::string FileNameOf(const std::string& path);

}  // namespace os
