/*
 * Takes the calls the recording host has gathered, counts them, writes them to the calls file and
 * hands them to a report's recorder, then keeps the driver's settings changes and each
 * controller's poses from them. Drain is called again and again, and each call sees only the calls
 * since the one before. All times count from start_, which is the construction time until SetStart
 * replaces it.
 */
#include "run/host_record.h"

#include <functional>
#include <thread>

#include "file_open.h"
#include "format.h"
#include "hands.h"
#include "report/run_recorder.h"
#include "run/driver_host.h"

namespace sim {

bool CallsFile::Open(const std::string& path, std::string* error) {
  if (!file_.Open(path, "the call list")) {
    *error = file_.Error();
    return false;
  }
  return true;
}

void CallsFile::Write(const std::vector<vr_host::HostCall>& calls, KitClock::time_point start) {
  // A run without --calls never opens the file, so writing is skipped.
  if (!file_.IsOpen()) {
    return;
  }
  for (const vr_host::HostCall& call : calls) {
    if (call.kind != "WakeUp") {
      file_.Write(CallFileLine(call, start) + "\n");
    }
  }
}

bool CallsFile::Close(std::string* error) {
  if (!file_.Close()) {
    *error = file_.Error();
    return false;
  }
  return true;
}

HostRecord::HostRecord() : start_(KitClock::now()) {
  stats_.SetObjectIds(kObjectIds[kLeft], kObjectIds[kRight]);
}

void HostRecord::Drain(vr_host::RecordingHost& host) {
  const std::vector<vr_host::HostCall> calls = host.TakeCalls();
  stats_.Count(calls);
  calls_.Write(calls, start_);
  if (recorder_ != nullptr) {
    recorder_->Calls(calls, start_);
  }
  for (const vr_host::HostCall& call : calls) {
    if (call.kind == "Log") {
      // The driver's own word on its settings (its log through the host),
      // never a second reading of the file, which may have changed since.
      const size_t changes = settingsLog_.changes.size();
      // A log line counts as a change only if it added to the list of changes; a line that only
      // restates the settings in force leaves the count as it was.
      if (TakeDriverSettingsLine(call.text, &settingsLog_) &&
          settingsLog_.changes.size() > changes) {
        // A call made before start_ would give a negative time, so it is shown as 0.0 s.
        const double at = std::chrono::duration<double>(call.time - start_).count();
        settingsChanges_.push_back(os::Format("%.1f s: ", at < 0.0 ? 0.0 : at) +
                                   settingsLog_.changes.back());
        settingsNotes_.push_back("settings changed: " + settingsLog_.changes.back());
      }
      continue;
    }
    if (call.kind != "PoseChanged") {
      continue;
    }
    for (int hand = 0; hand < 2; ++hand) {
      // A pose for an object that is neither hand's id is dropped.
      if (call.objectId != kObjectIds[hand]) {
        continue;
      }
      HostPose pose;
      pose.time = call.time;
      // The thread id is hashed to an integer so that it can be compared with a kit frame's
      // thread.
      pose.thread = static_cast<uint64_t>(std::hash<std::thread::id>()(call.thread));
      pose.hand = hand;
      pose.result = call.pose.trackingResult;
      pose.valid = call.pose.poseValid != 0;
      pose.connected = call.pose.connected != 0;
      for (int k = 0; k < 3; ++k) {
        pose.position[k] = static_cast<float>(call.pose.position[k]);
      }
      tracked_[hand] += pose.Tracked() ? 1 : 0;
      poses_.push_back(pose);
    }
  }
}

std::vector<std::string> HostRecord::TakeSettingsNotes() {
  std::vector<std::string> notes;
  // The swap empties the pending list, so each note is handed out only once.
  notes.swap(settingsNotes_);
  return notes;
}

}  // namespace sim
