// The registry prints its own messages on standard error; thousands per
// second would drown the fuzzer's report. libFuzzer and the sanitizers write
// to the stream or descriptor they took at start-up, so pointing the C
// library's stderr elsewhere silences only the code under test.
// QIRO_FUZZ_VERBOSE=1 keeps the messages.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void SilenceStandardError() {
  const char* verbose = std::getenv("QIRO_FUZZ_VERBOSE");
  if (verbose != nullptr && verbose[0] == '1') {
    return;
  }
  if (std::FILE* sink = std::fopen("/dev/null", "w")) {
    stderr = sink;
  }
}
