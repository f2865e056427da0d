// Settings that change while the driver runs. The provider's settings
// watcher thread looks at the file's stamp every kSettingsPollMs; a change
// is read once the stamp has stood still for one more poll (an editor's save
// in several steps is read whole, not half-written), merged with the
// settings in force, and published to the frame path as one immutable
// snapshot through one atomic pointer (QiroDevManager::Publish). A frame
// takes the pointer once, under the listener's claim, so it uses the old
// settings or the new ones, never a mix. Snapshots are kept until Cleanup.
#pragma once

#include <string>
#include <vector>

#include "hand_adjustment.h"
#include "platform.h"
#include "pose_filter.h"
#include "settings.h"

namespace qiro {

constexpr int kSettingsPollMs = 250;

// The settings as the frame path reads them, worked out once.
struct SettingsSnapshot {
  Settings settings;
  HandAdjustment left;   // the host's left controller
  HandAdjustment right;  // the host's right controller
  SmoothingCoefficients smoothing;  // for the kit's frame step
};

SettingsSnapshot MakeSnapshot(const Settings& settings);
// Every default; what the listener holds before the first Init.
const SettingsSnapshot* DefaultSnapshot();

// When to read the file: fed the file's stamp at each poll, answers true
// when the file is to be read now. The watch's one seam: tests feed it
// stamps of their own.
class SettingsWatch {
 public:
  // `applied`: the stamp of the file as last read.
  explicit SettingsWatch(const platform::FileStamp& applied = {}) : applied_(applied) {}

  bool Poll(const platform::FileStamp& now);
  // After a read: what the file looked like just before it. A save that
  // landed during the read differs from it and is read at its turn.
  void Read(const platform::FileStamp& before) { applied_ = before; }

 private:
  platform::FileStamp applied_;
  platform::FileStamp seen_;  // at the last poll
  bool settling_ = false;     // a change was seen at the last poll
};

// A save read while running, against the settings in force.
struct LiveReading {
  Settings settings;                    // what is in force from now on
  std::vector<int> changed;             // the rows (kSettingRows) whose value changed
  std::vector<std::string> problems;    // one log line each, without "QIRO settings: "
};

// Every member the file gives right applies; a member it gets wrong (or a
// file that cannot be read or parsed, or an empty one) keeps the value in
// force; a member it leaves out, or a deleted file, returns to its default.
LiveReading MergeLiveReading(const Settings& inForce, const SettingsReading& reading);

// "swap_hands true, left.enabled false" for the changed members.
std::string ChangedMembersText(const Settings& settings, const std::vector<int>& changed);

}  // namespace qiro
