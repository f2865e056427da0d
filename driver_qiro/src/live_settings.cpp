/*
 * Builds immutable settings snapshots, decides when a changed settings file has settled enough to
 * read, and merges a reading taken while running with the settings in force. Poll answers true
 * only when the same changed stamp shows up at two polls in a row. The caller then passes that
 * stamp to Read, so it becomes the new baseline. MergeLiveReading keeps the value in force for
 * each member a problem breaks, lists the rows that differ, and rewrites each problem's effect for
 * the log.
 */
#include "live_settings.h"

namespace qiro {
namespace {

// Whether a problem reported for `problemMember` ("", "left",
// "left.position_offset", "bogus") breaks the member `name`.
bool Breaks(const std::string& problemMember, const std::string& name) {
  // An empty member means a problem with the whole file, so every row is broken.
  if (problemMember.empty()) {
    return true;
  }
  // A prefix matches only at a dot boundary: "left" breaks "left.enabled" but not a name like
  // "leftover".
  return name == problemMember ||
         (name.size() > problemMember.size() &&
          name.compare(0, problemMember.size(), problemMember) == 0 &&
          name[problemMember.size()] == '.');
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
  // The defaults are built once, on first call, and kept for the life of the process.
  static const SettingsSnapshot defaults = MakeSnapshot(Settings());
  return &defaults;
}

bool SettingsWatch::Poll(const platform::FileStamp& now) {
  if (now == applied_) {
    settling_ = false;  // back as it was read (a save undone, or none)
    return false;
  }
  // Trace with applied A: poll B stores seen B and answers false; a second poll B answers true;
  // poll C instead would restart the settling.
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
    const SettingRow& row = kSettingRows[i];
    bool broken = false;
    for (const SettingsProblem& problem : reading.problems) {
      broken = broken || Breaks(problem.member, row.name);
    }
    if (broken) {
      CopySetting(inForce, live.settings, row);
    }
    if (!SameSetting(inForce, live.settings, row)) {
      live.changed.push_back(i);
    }
  }
  // Each problem is copied, so the caller's reading keeps its own effect text.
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

std::string ChangedMembersText(const Settings& settings, const std::vector<int>& changed) {
  std::string text;
  for (int i : changed) {
    text += std::string(text.empty() ? "" : ", ") + kSettingRows[i].name + " " +
            SettingValueText(settings, kSettingRows[i]);
  }
  return text;
}

}  // namespace qiro
