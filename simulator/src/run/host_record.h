// What reached the host during a run, taken from the recording host a few
// times a second: the counts per hand and kind, every pose (for the losses,
// the plot and the kit-to-host times), and the calls file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "check/settings_report.h"
#include "recording_host.h"
#include "run/call_stats.h"
#include "run/host_poses.h"
#include "run/output_file.h"

namespace sim {

class RunRecorder;

// Writes the host calls to a file, wake-ups left out (they come from the
// keyboard, not from the frames), each with its time since the run began;
// every write checked (output_file.h).
class CallsFile {
 public:
  // False with `error` set when the file cannot be created.
  bool Open(const std::string& path, std::string* error);
  void Write(const std::vector<vr_host::HostCall>& calls, KitClock::time_point start);
  // False with `error` set when a write, the flush or the close failed.
  bool Close(std::string* error);

 private:
  OutputFile file_;
};

class HostRecord {
 public:
  HostRecord();
  // Opens the calls file (--calls); false with `error` set when it cannot
  // be created.
  bool OpenCalls(const std::string& path, std::string* error) { return calls_.Open(path, error); }
  // A report's recorder, fed every call drained (null: none).
  void SetRecorder(RunRecorder* recorder) { recorder_ = recorder; }
  // The run's time 0, for the calls file.
  void SetStart(KitClock::time_point start) { start_ = start; }

  // Takes the calls the host has recorded since the last time.
  void Drain(vr_host::RecordingHost& host);
  // False with `error` set when the calls file could not be written in full.
  bool CloseCalls(std::string* error) { return calls_.Close(error); }

  const CallStats& Stats() const { return stats_; }
  const std::vector<HostPose>& Poses() const { return poses_; }
  // Poses that said the controller was tracked, per hand.
  uint64_t TrackedPoses(int hand) const { return tracked_[hand]; }
  // What the driver logged about its settings so far: the settings in force
  // and each change it applied, in its own words.
  const DriverSettingsLog& SettingsLog() const { return settingsLog_; }
  // Each change as "12.3 s: swap_hands true", in the run's time.
  const std::vector<std::string>& SettingsChanges() const { return settingsChanges_; }
  // The changes not yet shown in the live view.
  std::vector<std::string> TakeSettingsNotes();

 private:
  CallStats stats_;
  CallsFile calls_;
  RunRecorder* recorder_ = nullptr;
  KitClock::time_point start_;
  std::vector<HostPose> poses_;
  uint64_t tracked_[2] = {0, 0};
  DriverSettingsLog settingsLog_;
  std::vector<std::string> settingsChanges_;
  std::vector<std::string> settingsNotes_;
};

}  // namespace sim
