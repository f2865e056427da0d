#include <cstdio>

#include "console_output.h"

void WriteStandardOutput(const std::string& text) { std::fputs(text.c_str(), stdout); }
