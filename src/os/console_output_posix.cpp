/*
 * Writes the text's bytes unchanged to the C streams; anything they refuse is dropped.
 */
#include <cstdio>

#include "console_output.h"

namespace os {

void WriteStandardOutput(const std::string& text) { std::fputs(text.c_str(), stdout); }

void WriteStandardError(const std::string& text) { std::fputs(text.c_str(), stderr); }

}  // namespace os
