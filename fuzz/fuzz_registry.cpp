// Registry text into the document's reading and writing: never a crash or
// an abnormal end; whatever loads saves to text that loads again to the same
// lists, and saving that gives the same text.
//
// One exception, from jsoncpp's StyledWriter (the writer the file format
// prescribes): it writes each byte of a string that is not well-formed UTF-8
// as \ufffd or, for a byte that it takes for the start of a sequence, as
// the character it decodes from there without checking the continuation
// bytes: such an entry comes back changed. The oracle
// holds valid entries to exact equality and invalid ones to coming back as
// valid UTF-8; fuzz/regressions/fuzz_registry holds the input that showed it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_silence.h"
#include "path_registry.h"
#include "utf8_check.h"

using namespace waymark;  // the tool exercises waymark throughout

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stdout, "registry round trip broken: %s\n", what);
    std::abort();
  }
}

// JSON strings may hold U+0000 ("\u0000"); it round-trips like any other
// character.
bool IsValidText(std::string s) {
  std::replace(s.begin(), s.end(), '\0', ' ');
  return IsValidUtf8(s);
}

// `reloaded` is what `original` came back as after a save.
bool SameEntry(const std::string& original, const std::string& reloaded) {
  return IsValidText(original) ? original == reloaded : IsValidText(reloaded);
}

bool SameLists(const PathRegistry& a, const PathRegistry& b) {
  if (!SameEntry(a.CurrentRuntimePath(), b.CurrentRuntimePath()) ||
      !SameEntry(a.CurrentConfigPath(), b.CurrentConfigPath()) ||
      !SameEntry(a.CurrentLogPath(), b.CurrentLogPath()) || a.DriverCount() != b.DriverCount()) {
    return false;
  }
  for (uint32_t i = 0; i < a.DriverCount(); ++i) {
    if (!SameEntry(a.DriverAt(i), b.DriverAt(i))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardError();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PathRegistry first;
  if (first.LoadFromText(text, "fuzz.vrpath") != LoadOutcome::kLoaded) {
    return 0;
  }
  // One edit of each kind, as the commands make them, from the input's own
  // first entry, so that edits meet whatever the lists hold.
  const std::string entry =
      first.DriverCount() != 0 ? first.DriverAt(0) : first.CurrentRuntimePath();
  if (size % 3 == 0) {
    first.SetCurrentConfigPath(entry.c_str());
    first.RemoveDriver(entry.c_str());
  }
  const std::string saved = first.ToText();

  PathRegistry second;
  Check(second.LoadFromText(saved, "fuzz.vrpath") == LoadOutcome::kLoaded,
        "saved text does not load");
  Check(SameLists(first, second), "saved text loads to other lists");
  Check(second.ToText() == saved, "saving the reloaded lists gives other text");
  return 0;
}
