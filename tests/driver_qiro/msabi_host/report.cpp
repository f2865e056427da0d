/*
 * Formats output lines into fixed Text buffers and writes each one straight to standard output,
 * keeping pass and fail counts per section and for the whole run. Section closes the previous
 * section's summary before it opens the next. Check adds to both counters. Finish closes the last
 * section and turns the totals into the exit status.
 */
#include "report.h"

#include "freestanding.h"
#include "win32.h"

namespace msabi {
namespace {

struct Counts {
  int passed = 0;
  int failed = 0;
};

Counts g_total;
Counts g_section;
const char* g_sectionName = nullptr;

// Does nothing when no section is open, and clears the name so that a later Finish writes no
// second summary.
void EndSection() {
  if (g_sectionName == nullptr) {
    return;
  }
  Text line;
  line.Add("-- ")
      .Add(g_sectionName)
      .Add(": ")
      .Add(static_cast<uint64_t>(g_section.passed))
      .Add(" passed, ")
      .Add(static_cast<uint64_t>(g_section.failed))
      .Add(" failed");
  WriteLine(line.Get());
  g_sectionName = nullptr;
}

}  // namespace

// One byte is always left for the terminator: past 511 characters further text is dropped
// silently.
void Text::Put(char c) {
  if (length_ + 1 < sizeof buffer_) {
    buffer_[length_++] = c;
    buffer_[length_] = '\0';
  }
}

void Text::Clear() {
  length_ = 0;
  buffer_[0] = '\0';
}

Text& Text::Add(const char* text) {
  if (text == nullptr) {
    text = "(null)";
  }
  while (*text != '\0') {
    Put(*text++);
  }
  return *this;
}

// Digits are gathered lowest first, then written back in reverse. The do-while makes 0 print "0",
// and the 20 digits of the largest value fit in 24.
Text& Text::Add(uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    Put(digits[--n]);
  }
  return *this;
}

Text& Text::AddSigned(int64_t value) {
  if (value < 0) {
    Put('-');
    // Negating value + 1 avoids overflowing on the most negative int64: -5 gives 4, then 5.
    return Add(static_cast<uint64_t>(-(value + 1)) + 1);
  }
  return Add(static_cast<uint64_t>(value));
}

Text& Text::AddHex(uint64_t value) {
  Add("0x");
  bool started = false;
  for (int shift = 60; shift >= 0; shift -= 4) {
    const unsigned digit = static_cast<unsigned>((value >> shift) & 0xF);
    // Leading zero digits are skipped, and shift 0 forces one digit: 0 prints "0x0", 0x1a prints
    // "0x1a".
    if (digit != 0 || started || shift == 0) {
      Put("0123456789abcdef"[digit]);
      started = true;
    }
  }
  return *this;
}

Text& Text::AddDouble(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  // Out of the range printed below: the bits say more (a fill pattern, say).
  if (value != value || value > 1e18 || value < -1e18) {
    return Add("bits ").AddHex(bits);
  }
  // Testing bit 63 catches -0.0, which prints "-0.000000".
  if (value < 0 || (value == 0 && (bits >> 63) != 0)) {
    Put('-');
    value = -value;
  }
  const uint64_t whole = static_cast<uint64_t>(value);
  uint64_t fraction = static_cast<uint64_t>((value - static_cast<double>(whole)) * 1e6 + 0.5);
  uint64_t wholePart = whole;
  // Rounding can carry into the whole part: 1.9999996 gives fraction 1000000, printed as
  // "2.000000".
  if (fraction >= 1000000) {
    fraction -= 1000000;
    ++wholePart;
  }
  Add(wholePart);
  Put('.');
  for (uint64_t scale = 100000; scale != 0; scale /= 10) {
    Put(static_cast<char>('0' + (fraction / scale) % 10));
  }
  return *this;
}

void WriteLine(const char* line) {
  // Looked up once and kept for every later line.
  static win32::Handle out = nullptr;
  if (out == nullptr) {
    out = GetStdHandle(win32::kStdOutput);
  }
  win32::Dword written = 0;
  WriteFile(out, line, static_cast<win32::Dword>(strlen(line)), &written, nullptr);
  WriteFile(out, "\n", 1, &written, nullptr);
}

void Section(const char* name) {
  EndSection();
  g_section = Counts{};
  g_sectionName = name;
  Text line;
  line.Add("== ").Add(name);
  WriteLine(line.Get());
}

bool Check(bool ok, const char* what, const char* detail) {
  Text line;
  line.Add(ok ? "PASS  " : "FAIL  ").Add(what);
  if (!ok && detail != nullptr && detail[0] != '\0') {
    line.Add(": ").Add(detail);
  }
  WriteLine(line.Get());
  // Counts go to the current section even when no Section was called; EndSection then writes no
  // summary for them.
  Counts& section = g_section;
  (ok ? section.passed : section.failed) += 1;
  (ok ? g_total.passed : g_total.failed) += 1;
  return ok;
}

bool CheckEqual(uint64_t got, uint64_t want, const char* what) {
  Text detail;
  if (got != want) {
    detail.Add("got ").AddHex(got).Add(", want ").AddHex(want);
  }
  return Check(got == want, what, detail.Get());
}

bool CheckEqualText(const char* got, const char* want, const char* what) {
  Text detail;
  const bool ok = SameText(got, want);
  if (!ok) {
    detail.Add("got \"").Add(got).Add("\", want \"").Add(want).Add("\"");
  }
  return Check(ok, what, detail.Get());
}

int Finish(const char* program, double seconds) {
  EndSection();
  Text line;
  line.Add(program)
      .Add(": ")
      .Add(static_cast<uint64_t>(g_total.passed))
      .Add(" passed, ")
      .Add(static_cast<uint64_t>(g_total.failed))
      .Add(" failed in ")
      .AddDouble(seconds)
      .Add(" s");
  WriteLine(line.Get());
  // Status 0 needs no failures and at least one pass, so a run that checked nothing returns 1.
  return g_total.failed == 0 && g_total.passed > 0 ? 0 : 1;
}

int Failures() { return g_total.failed; }

}  // namespace msabi
