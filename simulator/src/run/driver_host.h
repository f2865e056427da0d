// The driver as the host runs it: found through the registry, loaded, both
// providers started, the announced controllers activated, the host's loops
// running, and all of it taken down again in the host's order. Members come
// to life in the order they are declared and go in reverse: the host
// outlives the library (the driver writes its last log line to the host
// while it unloads).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "check/driver_discovery.h"
#include "driver_library.h"
#include "kit/kit_calls.h"
#include "kit/kit_observation.h"
#include "recording_host.h"
#include "run/hand_loop.h"
#include "run/runtime_frames.h"
#include "run/standin_control.h"
#include "sim_options.h"

namespace sim {

// Object ids this host gives the controllers (0 would be a headset's).
constexpr uint32_t kObjectIds[2] = {1, 2};
constexpr double kHostHertz = 90.0;
// Why a thread of qiro_sim's own did not start.
extern const char* const kNoThread;

class DriverHost {
 public:
  explicit DriverHost(const Options& options) : options_(options) {}
  ~DriverHost();

  // The registered driver and its library loaded, the kit's calls watched
  // where they can be, and the kit's frames and pulses told to `observation`.
  // When another qiro_sim runs, nothing is loaded and `*alreadyRunning` is
  // set (the kit's library may serve one program at a time).
  bool Load(KitObservation* observation, std::string* error, bool* alreadyRunning);
  // Both providers from the factory and started, the announced controllers
  // activated, a reader per hand and the runtime's frame loop running.
  bool Start(std::string* error);
  // As the host shuts down: readers and frame loop stop, both providers
  // clean up (which closes the kit's link and destroys the controllers).
  void Stop();
  // Unloads the driver (and with it the kit's library). After Stop.
  void Unload();

  vr_host::RecordingHost& Host() { return host_; }
  const StandinControl& Standin() const { return standin_; }
  const DriverChoice& Choice() const { return choice_; }
  bool Activated(int hand) const { return activated_[hand]; }
  const std::string& Serial(int hand) const { return serials_[hand]; }
  HandSnapshot Snapshot(int hand) const { return loops_[hand]->Snapshot(); }

 private:
  bool Activate(std::string* error);

  struct Providers {
    vr::IServerTrackedDeviceProvider* tracked = nullptr;
    vr::IVRWatchdogProvider* watchdog = nullptr;
  };

  const Options& options_;
  DriverChoice choice_;
  vr_host::RecordingHost host_;
  // Stopped after the library is gone: its unloading calls the kit too.
  KitCallWatchdog kitWatchdog_;
  vr_host::DriverLibrary library_;
  StandinControl standin_;
  KitObservation* observation_ = nullptr;
  bool guarded_ = false;
  Providers providers_;
  vr::ITrackedDeviceServerDriver* devices_[2] = {nullptr, nullptr};
  bool activated_[2] = {false, false};
  std::string serials_[2];
  std::unique_ptr<HandLoop> loops_[2];
  RuntimeFrameLoop runtimeFrames_;
  bool started_ = false;
};

}  // namespace sim
