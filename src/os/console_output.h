// Standard output and standard error of the programs (waymark, qiro_sim).
// One file per system (console_output_windows.cpp, console_output_posix.cpp).
// Failure (os.h): none reaches the caller. What the console or the stream
// refuses (a closed handle, a full disk) is dropped, as printf drops it.
#pragma once

#include <string>

namespace os {

// Writes UTF-8 text to standard output. A console shows it as the characters
// it holds, whatever the console's code page; a file or pipe receives the
// same bytes as printf would write.
void WriteStandardOutput(const std::string& text);

// The same for standard error: an error message naming a folder like
// C:\Users\Jörg shows it as it is on a console; redirected, the bytes are
// those fprintf(stderr, ...) would write.
void WriteStandardError(const std::string& text);

}  // namespace os
