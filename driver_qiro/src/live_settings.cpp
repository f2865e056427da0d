#include "live_settings.h"

namespace qiro {
namespace {

// Whether a problem reported for `problemMember` ("", "left",
// "left.position_offset", "bogus") breaks `member`.
bool Breaks(const std::string& problemMember, SettingMember member) {
  if (problemMember.empty()) {
    return true;
  }
  const std::string name = SettingMemberName(member);
  return name == problemMember ||
         (name.size() > problemMember.size() && name.compare(0, problemMember.size(), problemMember) == 0 &&
          name[problemMember.size()] == '.');
}

// Copies one member's value from `from` into `to`.
void CopyMember(const Settings& from, Settings& to, SettingMember member) {
  switch (member) {
    case SettingMember::kLeftPositionOffset:
      for (int i = 0; i < 3; ++i) to.left.position[i] = from.left.position[i];
      break;
    case SettingMember::kLeftRotationOffset:
      for (int i = 0; i < 3; ++i) to.left.rotation[i] = from.left.rotation[i];
      break;
    case SettingMember::kRightPositionOffset:
      for (int i = 0; i < 3; ++i) to.right.position[i] = from.right.position[i];
      break;
    case SettingMember::kRightRotationOffset:
      for (int i = 0; i < 3; ++i) to.right.rotation[i] = from.right.rotation[i];
      break;
    case SettingMember::kSwapHands: to.swapHands = from.swapHands; break;
    case SettingMember::kTrackingLossMs: to.trackingLossMs = from.trackingLossMs; break;
    case SettingMember::kHaptics: to.haptics = from.haptics; break;
    case SettingMember::kLeftEnabled: to.left.enabled = from.left.enabled; break;
    case SettingMember::kRightEnabled: to.right.enabled = from.right.enabled; break;
    case SettingMember::kLeftSmoothing: to.left.smoothing = from.left.smoothing; break;
    case SettingMember::kRightSmoothing: to.right.smoothing = from.right.smoothing; break;
    case SettingMember::kSmoothingMinCutoff:
      to.smoothing.minCutoffHz = from.smoothing.minCutoffHz;
      break;
    case SettingMember::kSmoothingBeta: to.smoothing.beta = from.smoothing.beta; break;
    case SettingMember::kSmoothingDerivativeCutoff:
      to.smoothing.derivativeCutoffHz = from.smoothing.derivativeCutoffHz;
      break;
  }
}

}  // namespace

SettingsSnapshot MakeSnapshot(const Settings& settings) {
  SettingsSnapshot snapshot;
  snapshot.settings = settings;
  snapshot.left = MakeHandAdjustment(settings.left);
  snapshot.right = MakeHandAdjustment(settings.right);
  snapshot.smoothing = MakeSmoothingCoefficients(settings.smoothing, kKitFrameSeconds);
  return snapshot;
}

const SettingsSnapshot* DefaultSnapshot() {
  static const SettingsSnapshot defaults = MakeSnapshot(Settings());
  return &defaults;
}

bool SettingsWatch::Poll(const platform::FileStamp& now) {
  if (now == applied_) {
    settling_ = false;  // back as it was read (a save undone, or none)
    return false;
  }
  if (settling_ && now == seen_) {
    settling_ = false;
    return true;  // unchanged since the last poll: the save is complete
  }
  seen_ = now;
  settling_ = true;
  return false;
}

LiveReading MergeLiveReading(const Settings& inForce, const SettingsReading& reading) {
  LiveReading live;
  live.settings = reading.settings;  // the file's members, defaults for the rest
  for (int i = 0; i < kSettingMemberCount; ++i) {
    const SettingMember member = static_cast<SettingMember>(i);
    bool broken = false;
    for (const SettingsProblem& problem : reading.problems) {
      broken = broken || Breaks(problem.member, member);
    }
    if (broken) {
      CopyMember(inForce, live.settings, member);
    }
    if (!SameSetting(inForce, live.settings, member)) {
      live.changed.push_back(member);
    }
  }
  for (SettingsProblem problem : reading.problems) {
    if (problem.member.empty()) {
      problem.effect = "every setting keeps the value in force";
    } else if (problem.effect != "ignored") {
      problem.effect = "the value in force is kept";
    }
    live.problems.push_back(ProblemLine(reading.path, problem));
  }
  return live;
}

std::string ChangedMembersText(const Settings& settings, const std::vector<SettingMember>& changed) {
  std::string text;
  for (SettingMember member : changed) {
    text += std::string(text.empty() ? "" : ", ") + SettingMemberName(member) + " " +
            SettingValueText(settings, member);
  }
  return text;
}

}  // namespace qiro
