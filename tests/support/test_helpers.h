// Small helpers that tests of several components share.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The driver folder the build lays out, <build>/driver/qiro, found from this
// test program's folder (<build>/bin); "" when that cannot be found.
std::string BuiltDriverFolder();

// `times` copies of `line`, for expected transcripts.
std::vector<std::string> Repeated(const std::string& line, int times);

}  // namespace test_support
