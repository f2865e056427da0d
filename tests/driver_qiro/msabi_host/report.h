// Output of the host: one line per check ("PASS  ..." / "FAIL  ...: detail"),
// a "N passed, N failed" line per section and one for the whole run. Text is
// built in a fixed buffer and written straight to standard output, so a crash
// leaves every line written before it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msabi {

class Text {
 public:
  Text& Add(const char* text);
  Text& Add(uint64_t value);
  Text& AddSigned(int64_t value);
  Text& AddHex(uint64_t value);
  // Six decimals: for reading a failure, never for comparing.
  Text& AddDouble(double value);
  const char* Get() const { return buffer_; }
  bool Empty() const { return length_ == 0; }
  void Clear();

 private:
  void Put(char c);
  char buffer_[512] = {};
  size_t length_ = 0;
};

void WriteLine(const char* line);

// Starts a section: its counts are reported by the next Section or Finish.
void Section(const char* name);
// Reports one check; returns ok.
bool Check(bool ok, const char* what, const char* detail = nullptr);
bool CheckEqual(uint64_t got, uint64_t want, const char* what);
bool CheckEqualText(const char* got, const char* want, const char* what);
// Ends the last section, writes the totals and the time taken; the status.
int Finish(const char* program, double seconds);
int Failures();

}  // namespace msabi
