// A stand-in for the VR runtime's side of the driver interfaces: it offers
// the driver context and every host interface, can withhold any of them, and
// records every call in order with its decoded arguments. Thread-safe: the
// driver calls it from the host's, the tracking runtime's and the watchdog's
// threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vr_driver_interfaces.h"

namespace vr_host {

// One recorded call. `line` is a one-line description that tests compare:
//   GetInterface <version>                       (context slot 0)
//   AnnounceDevice <serial> <deviceClass>
//   PoseChanged <objectId> <size>
//   ButtonPressed|ButtonReleased|ButtonTouched|ButtonUntouched <objectId> <button>
//   AxisChanged <objectId> <axis> <x> <y>        (floats as %g)
//   ContainerOf <objectId>
//   WriteProperty <container> <property> <tag> <size> <value>
//        value: the text for tag 5, decimal for tag 2, 0x%llx for tag 3
//        (one line per record of a batch)
//   Log <text without its final line end>
//   WakeUp
//   Runtime <function name> [<hand> <strength>]  (calls into qiroRuntime, when
//                                                 observed via ObserveRuntime)
struct HostCall {
  std::string line;
  std::string kind;  // first word of line
  uint32_t objectId = 0;
  uint32_t number = 0;      // button, axis, device class, property
  double timeOffset = 0.0;  // button events
  vr::PoseRecord pose{};    // PoseChanged
  // When the call came (taken in the order the calls are recorded) and the
  // thread that made it, which for a frame's pose is the thread the tracking
  // runtime delivered the frame on.
  std::chrono::steady_clock::time_point time{};
  std::thread::id thread{};
  vr::AxisRecord axis{};   // AxisChanged
  void* device = nullptr;  // AnnounceDevice
  std::string text;        // version, serial, log text, value text
};

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  vr::IVRDriverContext* Context();

  // A withheld interface is answered with null by the context.
  void Withhold(const std::string& version, bool withheld = true);

  // Poses are recorded by default; a long run may turn that off and only
  // count them (PoseCount).
  void SetRecordPoses(bool record);

  // The error code written back into every property record (default 0).
  void SetPropertyError(int32_t error);

  std::vector<HostCall> Calls() const;
  std::vector<std::string> Lines() const;
  // Lines whose first word is one of `kinds` (space-separated list).
  std::vector<std::string> Lines(const std::string& kinds) const;
  // Forgets the calls and pose counts; announced devices stay known.
  // Forgets the recorded calls and pose counts; the announced devices stay.
  void Clear();
  // The calls recorded so far, removed in the same step (no call is lost in
  // between); pose counts go on.
  std::vector<HostCall> TakeCalls();

  uint64_t PoseCount(uint32_t objectId) const;
  std::vector<vr::ITrackedDeviceServerDriver*> AnnouncedDevices() const;
  // Container handle the host gives an object id.
  static uint64_t ContainerFor(uint32_t objectId);

  // Appends a line from outside (e.g. runtime calls).
  void Record(HostCall call);

  // Called with every call once it is recorded, on the caller's thread and
  // outside the host's lock, so that a test may hold the caller there (null:
  // none).
  using CallHook = std::function<void(const HostCall&)>;
  void SetCallHook(CallHook hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vr_host
