// The user's settings (one JSON file per user, read once when the provider's
// Init runs): what each member means, its default (today's fixed behaviour),
// its range, and the reading of the file with one problem per member.
//
// Error contract: reading never fails. A file that cannot be read or parsed
// gives every default; a member of the wrong type or out of range gives that
// member's default; an unknown member is ignored. Each of these is one
// SettingsProblem, for the caller to log or print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qiro {

// One hand as the user holds it. Offsets are in the kit's axes (x right,
// y up, z forward; the host's z is the kit's negated).
struct HandOffsets {
  float position[3] = {0.0f, 0.0f, 0.0f};  // metres, added after the turn-around
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees about x, y, z
  bool enabled = true;     // false: announced, but reported not connected
  bool smoothing = false;  // the One Euro filter on its pose (smoothing_*)
};

// The One Euro filter's parameters, shared by both hands: the cutoff
// frequency is minCutoffHz at rest and rises by betaHz per unit of speed
// (m/s for the position, rad/s for the rotation); the speed itself is
// low-passed at derivativeCutoffHz.
struct SmoothingParameters {
  float minCutoffHz = 2.0f;
  float beta = 30.0f;
  float derivativeCutoffHz = 1.0f;
};
constexpr float kMinCutoffHz = 0.01f;  // limits of both cutoffs
constexpr float kMaxCutoffHz = 100.0f;
constexpr float kMaxBeta = 1000.0f;

// Limits a member's value must keep.
constexpr float kMaxPositionOffset = 1.0f;    // metres, either way
constexpr float kMaxRotationOffset = 180.0f;  // degrees, either way
constexpr uint32_t kDefaultTrackingLossMs = 500;
constexpr uint32_t kMinTrackingLossMs = 50;     // below a few frames' time, hands would flicker
constexpr uint32_t kMaxTrackingLossMs = 10000;  // qiro_sim ends a run after 10 s without frames

struct Settings {
  HandOffsets left;   // the host's left controller
  HandOffsets right;  // the host's right controller
  bool swapHands = false;
  uint32_t trackingLossMs = kDefaultTrackingLossMs;  // 0: no tracking-loss stages
  bool haptics = true;
  SmoothingParameters smoothing;
};

// Where a setting in force came from.
enum class SettingSource { kDefault, kFile };

// The members a file may set, each once in these lists.
enum class SettingMember {
  kLeftPositionOffset,
  kLeftRotationOffset,
  kRightPositionOffset,
  kRightRotationOffset,
  kSwapHands,
  kTrackingLossMs,
  kHaptics,
  kLeftEnabled,
  kRightEnabled,
  kLeftSmoothing,
  kRightSmoothing,
  kSmoothingMinCutoff,
  kSmoothingBeta,
  kSmoothingDerivativeCutoff,
};
constexpr int kSettingMemberCount = 14;

// A member's name as the file writes it ("left.position_offset").
const char* SettingMemberName(SettingMember member);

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
  SettingSource sources[kSettingMemberCount] = {};  // by SettingMember
  std::vector<SettingsProblem> problems;
};

// Reads the settings from a file's text (`path` only names it in problems).
SettingsReading ParseSettings(const std::string& text, const std::string& path);

// Reads the file at `path` (UTF-8): missing, unreadable, or parsed as above.
// An empty path reads as a missing file.
SettingsReading ReadSettingsFile(const std::string& path);

// One member's value as the file would write it ("[0, 0.1, 0]", "true", "500").
std::string SettingValueText(const Settings& settings, SettingMember member);

// Every member with its value in force, "left.position_offset [0, 0, 0], ...,
// haptics true" (no line end).
std::string SettingsInForceLine(const Settings& settings);

// Whether two settings give `member` the same value.
bool SameSetting(const Settings& a, const Settings& b, SettingMember member);

// A complete settings file with every default, ending in a line end.
std::string SettingsExampleText();

// "<file>: <member>: <reason>; <effect>" (no line end): how the driver logs a problem.
std::string ProblemLine(const std::string& path, const SettingsProblem& problem);

}  // namespace qiro
