// The user's settings (one JSON file per user, read when the provider's Init
// runs): one table of the members (kSettingRows: name, type, default, range,
// help) drives the reading, the messages, the defaults, qiro_sim's --settings
// and --settings-example, and the README's table (scripts/check-docs.sh
// compares them). A new member is a row here, its field in Settings, and its
// effect where the driver uses it.
//
// Error contract: reading never fails. A file that cannot be read or parsed
// gives every default; a member of the wrong type or out of range gives that
// member's default; an unknown member is ignored. Each of these is one
// SettingsProblem, for the caller to log or print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tracking_loss.h"

namespace qiro {

// One hand as the user holds it. Offsets are in the kit's axes (x right,
// y up, z forward; the host's z is the kit's negated).
struct HandOffsets {
  float position[3] = {0.0f, 0.0f, 0.0f};  // metres, added after the turn-around
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees about x, y, z
  bool enabled = true;     // false: announced, but reported not connected
  bool smoothing = false;  // the One Euro filter on its pose (SmoothingParameters)
};

// The One Euro filter's parameters, shared by both hands: the cutoff
// frequency is minCutoffHz at rest and rises by beta per unit of speed
// (m/s for the position, rad/s for the rotation); the speed itself is
// low-passed at derivativeCutoffHz.
struct SmoothingParameters {
  float minCutoffHz = 2.0f;
  float beta = 30.0f;
  float derivativeCutoffHz = 1.0f;
};

// The values in force. A new Settings holds every member's default from
// kSettingRows.
struct Settings {
  Settings();

  HandOffsets left;   // the host's left controller
  HandOffsets right;  // the host's right controller
  bool swapHands;
  uint32_t trackingLossMs;  // 0: no tracking-loss stages
  bool haptics;
  SmoothingParameters smoothing;
};

// How a member is written in the file, and so how it is read and checked.
enum class SettingType {
  kTriple,        // three numbers, each from lowest to highest: [0, 0.1, 0]
  kSwitch,        // true or false (no range)
  kMilliseconds,  // 0 (see help), or a whole number from lowest to highest
  kNumber,        // one number from lowest to highest
};

// Where a member's value lives in a Settings: the one pointer of its type.
struct SettingPlace {
  constexpr SettingPlace(float* values) : triple(values) {}
  constexpr SettingPlace(bool* value) : flag(value) {}
  constexpr SettingPlace(uint32_t* value) : number(value) {}
  // One number (kNumber); a float* alone is a triple.
  static constexpr SettingPlace Real(float* value) {
    SettingPlace place(static_cast<float*>(nullptr));
    place.real = value;
    return place;
  }
  float* triple = nullptr;
  bool* flag = nullptr;
  uint32_t* number = nullptr;
  float* real = nullptr;
};

struct SettingRow {
  // As the file writes it; "left.position_offset" is the member
  // position_offset of the object "left".
  const char* name;
  SettingType type;
  double fallback;  // the default: each number of a triple; a switch's 1 is true
  double lowest;    // the range; a switch has none (0, 0)
  double highest;
  bool live;  // takes effect while the driver runs, not only at the next Init
  // For the advice a problem gives: a triple's unit ("metres along x, y, z"),
  // what 0 means for milliseconds; "" for a switch.
  const char* help;
  const char* example;  // a value a user might write, for the advice
  SettingPlace (*place)(Settings& settings);
};

// The members, in the order --settings and the in-force line list them.
// clang-format off
inline constexpr SettingRow kSettingRows[] = {
    {"left.position_offset", SettingType::kTriple, 0, -1, 1, true,
     "metres along x, y, z", "[0, 0, 0.1]",
     [](Settings& s) { return SettingPlace(s.left.position); }},
    {"left.rotation_offset", SettingType::kTriple, 0, -180, 180, true,
     "degrees about x, y, z", "[30, 0, 0]",
     [](Settings& s) { return SettingPlace(s.left.rotation); }},
    {"right.position_offset", SettingType::kTriple, 0, -1, 1, true,
     "metres along x, y, z", "[0, 0, 0.1]",
     [](Settings& s) { return SettingPlace(s.right.position); }},
    {"right.rotation_offset", SettingType::kTriple, 0, -180, 180, true,
     "degrees about x, y, z", "[30, 0, 0]",
     [](Settings& s) { return SettingPlace(s.right.rotation); }},
    {"swap_hands", SettingType::kSwitch, 0, 0, 0, true,
     "", "true",
     [](Settings& s) { return SettingPlace(&s.swapHands); }},
    // Below a few frames' time hands would flicker; qiro_sim ends a run
    // after 10 s without frames.
    {"tracking_loss_ms", SettingType::kMilliseconds, kDefaultTrackingLossMs, 50, 10000, true,
     "no tracking-loss stages", "1000",
     [](Settings& s) { return SettingPlace(&s.trackingLossMs); }},
    {"haptics", SettingType::kSwitch, 1, 0, 0, true,
     "", "false",
     [](Settings& s) { return SettingPlace(&s.haptics); }},
    {"left.enabled", SettingType::kSwitch, 1, 0, 0, true,
     "", "false",
     [](Settings& s) { return SettingPlace(&s.left.enabled); }},
    {"right.enabled", SettingType::kSwitch, 1, 0, 0, true,
     "", "false",
     [](Settings& s) { return SettingPlace(&s.right.enabled); }},
    {"left.smoothing", SettingType::kSwitch, 0, 0, 0, true,
     "", "true",
     [](Settings& s) { return SettingPlace(&s.left.smoothing); }},
    {"right.smoothing", SettingType::kSwitch, 0, 0, 0, true,
     "", "true",
     [](Settings& s) { return SettingPlace(&s.right.smoothing); }},
    // The One Euro filter's defaults halve a 2 mm jitter from frame to
    // frame on the stand-in's motion with a lag under one host frame
    // (docs/quality.md).
    {"smoothing_min_cutoff", SettingType::kNumber, 2, 0.01, 100, true,
     "hertz", "1",
     [](Settings& s) { return SettingPlace::Real(&s.smoothing.minCutoffHz); }},
    {"smoothing_beta", SettingType::kNumber, 30, 0, 1000, true,
     "per m/s", "50",
     [](Settings& s) { return SettingPlace::Real(&s.smoothing.beta); }},
    {"smoothing_derivative_cutoff", SettingType::kNumber, 1, 0.01, 100, true,
     "hertz", "1",
     [](Settings& s) { return SettingPlace::Real(&s.smoothing.derivativeCutoffHz); }},
};
// clang-format on
constexpr int kSettingMemberCount = static_cast<int>(std::size(kSettingRows));

// The row's index for a member's name ("swap_hands"), or -1.
int SettingIndex(std::string_view name);

// Where a setting in force came from.
enum class SettingSource { kDefault, kFile };

struct SettingsProblem {
  std::string member;  // "left.position_offset", "swap_hands", ...; "" for the whole file
  std::string reason;  // what is wrong, e.g. "1.5 is out of range (-1 to 1)"
  std::string advice;  // what the user can do, e.g. "write three numbers from -1 to 1 (metres)"
  std::string effect;  // what the driver does instead, e.g. "the default [0, 0, 0] is used"
};

// What the file said and what is in force.
enum class SettingsFileState {
  kMissing,     // no file: every default
  kUnreadable,  // it exists but cannot be read: every default
  kUnparsable,  // not JSON, or not a JSON object: every default
  kRead,        // parsed; members applied one by one
};

struct SettingsReading {
  std::string path;  // the file looked at ("" when no folder for it is known)
  SettingsFileState state = SettingsFileState::kMissing;
  Settings settings;
  SettingSource sources[kSettingMemberCount] = {};  // by row of kSettingRows
  std::vector<SettingsProblem> problems;
};

// The one reading of a settings file's text, whatever it holds: the state
// (kUnparsable or kRead), the settings and the problems; path is left "".
SettingsReading ParseSettingsText(std::string_view text);

// Reads the file at `path` (UTF-8): missing, unreadable, or parsed as above.
// An empty path reads as a missing file.
SettingsReading ReadSettingsFile(const std::string& path);

// One member's value as the file would write it ("[0, 0.1, 0]", "true", "500").
std::string SettingValueText(const Settings& settings, const SettingRow& row);

// Whether two settings give the member of `row` the same value.
bool SameSetting(const Settings& a, const Settings& b, const SettingRow& row);

// Copies the member of `row` from `from` into `to`.
void CopySetting(const Settings& from, Settings& to, const SettingRow& row);

// Every member with its value in force, "left.position_offset [0, 0, 0], ...,
// haptics true" (no line end).
std::string SettingsInForceLine(const Settings& settings);

// A complete settings file with every default, ending in a line end.
std::string SettingsExampleText();

// "<file>: <member>: <reason>; <effect>" (no line end): how the driver logs a problem.
std::string ProblemLine(const std::string& path, const SettingsProblem& problem);

}  // namespace qiro
