// Arbitrary settings-file text into the driver's reading: never a crash or
// an abnormal end; every setting in force is its default or a value within
// its range (taken from the file only when the file set it); a file that is
// not a JSON object gives every default and one problem; each problem is one
// log line; and the settings in force, written back as a file, read again
// without a problem to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings_entry.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "settings reading broken: %s\n", what);
    std::abort();
  }
}

bool SameTriple(const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i) {
    // Written with six significant digits.
    if (!(std::fabs(a[i] - b[i]) <= 1e-5f * (1.0f + std::fabs(a[i])))) {
      return false;
    }
  }
  return true;
}

bool TripleWithin(const float values[3], float limit) {
  for (int i = 0; i < 3; ++i) {
    if (!(values[i] >= -limit && values[i] <= limit)) {
      return false;
    }
  }
  return true;
}

bool ZeroTriple(const float values[3]) {
  return values[0] == 0.0f && values[1] == 0.0f && values[2] == 0.0f;
}

std::string Value(const qiro::Settings& settings, qiro::SettingMember member) {
  return qiro::SettingValueText(settings, member);
}

// The settings in force as a file.
std::string AsFile(const qiro::Settings& s) {
  using M = qiro::SettingMember;
  return "{\"left\": {\"position_offset\": " + Value(s, M::kLeftPositionOffset) +
         ", \"rotation_offset\": " + Value(s, M::kLeftRotationOffset) +
         "}, \"right\": {\"position_offset\": " + Value(s, M::kRightPositionOffset) +
         ", \"rotation_offset\": " + Value(s, M::kRightRotationOffset) +
         "}, \"swap_hands\": " + Value(s, M::kSwapHands) +
         ", \"tracking_loss_ms\": " + Value(s, M::kTrackingLossMs) +
         ", \"haptics\": " + Value(s, M::kHaptics) + "}";
}

bool FromFile(const qiro::SettingsReading& reading, qiro::SettingMember member) {
  return reading.sources[static_cast<int>(member)] == qiro::SettingSource::kFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using M = qiro::SettingMember;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qiro::SettingsReading reading = ReadSettingsText(text);
  const qiro::Settings& s = reading.settings;
  const qiro::Settings defaults;

  Check(reading.state == qiro::SettingsFileState::kRead ||
            reading.state == qiro::SettingsFileState::kUnparsable,
        "text read as a missing or unreadable file");
  if (reading.state != qiro::SettingsFileState::kRead) {
    Check(reading.problems.size() == 1 && reading.problems[0].member.empty(),
          "a file not read has other than one problem about the whole file");
    Check(AsFile(s) == AsFile(defaults), "a file not read changed a setting");
  }
  for (int i = 0; i < qiro::kSettingMemberCount; ++i) {
    const M member = static_cast<M>(i);
    if (!FromFile(reading, member)) {
      Check(Value(s, member) == Value(defaults, member), "a default setting is not the default");
    }
  }
  Check(TripleWithin(s.left.position, qiro::kMaxPositionOffset) &&
            TripleWithin(s.right.position, qiro::kMaxPositionOffset),
        "a position offset out of range");
  Check(TripleWithin(s.left.rotation, qiro::kMaxRotationOffset) &&
            TripleWithin(s.right.rotation, qiro::kMaxRotationOffset),
        "a rotation offset out of range");
  Check(s.trackingLossMs == 0 || (s.trackingLossMs >= qiro::kMinTrackingLossMs &&
                                  s.trackingLossMs <= qiro::kMaxTrackingLossMs),
        "tracking_loss_ms out of range");
  Check(FromFile(reading, M::kLeftPositionOffset) || ZeroTriple(s.left.position),
        "left position changed without the file setting it");
  for (const qiro::SettingsProblem& problem : reading.problems) {
    const std::string line = qiro::ProblemLine(reading.path, problem);
    Check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
          "a problem's log line breaks in two");
  }

  // What is in force, written as a file, reads back as it is.
  const qiro::SettingsReading again = ReadSettingsText(AsFile(s));
  Check(again.state == qiro::SettingsFileState::kRead && again.problems.empty(),
        "the settings in force do not read back without a problem");
  const qiro::Settings& t = again.settings;
  Check(SameTriple(s.left.position, t.left.position) &&
            SameTriple(s.left.rotation, t.left.rotation) &&
            SameTriple(s.right.position, t.right.position) &&
            SameTriple(s.right.rotation, t.right.rotation),
        "an offset changed on reading back");
  Check(s.swapHands == t.swapHands && s.trackingLossMs == t.trackingLossMs &&
            s.haptics == t.haptics,
        "a setting changed on reading back");
  return 0;
}
