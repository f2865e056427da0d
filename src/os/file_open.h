// Opening and reading a file named in UTF-8, the form the programs' paths
// take. One file per system (file_open_windows.cpp, file_open_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "error.h"

namespace os {

// std::fopen for a path in UTF-8; null when it cannot be opened, and then
// why through `error` (when given).
std::FILE* OpenFile(const std::string& path, const char* mode, Error* error = nullptr);

// The file's bytes as they are on disk, into `bytes` ("" on failure). Fails
// with kTooLarge (and no bytes) beyond `maxBytes`; a folder, a link that
// leads nowhere or in a loop each have their kind.
Error ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes);

// The size of the file at `path` through `size`, following links; kIsFolder
// for a folder, kNotFound (or kBrokenLink) when there is nothing.
Error FileSize(const std::string& path, uint64_t* size);

// A UTF-8 path as the C runtime's own fopen takes it (on Windows: in the
// ANSI code page), for a library that opens files so (the stand-in runtime's
// trace file).
std::string CRuntimePath(const std::string& path);

// Whether both paths name one existing file, however each is written (letter
// case, separators, a link): the same file of the same volume. False when
// either cannot be looked at.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace os
