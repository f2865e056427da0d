// The tracked device provider: connects the driver to the host and to the
// tracking runtime and owns the two controllers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge.h"
#include "controller.h"
#include "controller_slots.h"
#include "live_settings.h"
#include "settings.h"
#include "stoppable_thread.h"
#include "vr_driver_interfaces.h"

namespace qiro {

class QIROServerDriver final : public vr::IServerTrackedDeviceProvider {
 public:
  // Built once, at library load; creates the process-wide listener.
  QIROServerDriver();
  // At library unload: the cleanup steps once more, then the file log closes.
  ~QIROServerDriver();
  QIROServerDriver(const QIROServerDriver&) = delete;
  QIROServerDriver& operator=(const QIROServerDriver&) = delete;

  int32_t Init(vr::IVRDriverContext* context) override;
  void Cleanup() override;
  const char* const* InterfaceVersions() override;
  // The host calls it once per frame of its own: reports the controllers
  // lost while the kit delivers no frames (QiroDevManager::CheckTracking).
  void Reserved3() override;
  bool Reserved4() override { return false; }
  void Reserved5() override {}
  void Reserved6() override {}

  // Read on the tracking thread: a non-null answer is a fully built controller.
  QIROTrackedDevice* LeftController() const {
    return controllers_.left.load(std::memory_order_acquire);
  }
  QIROTrackedDevice* RightController() const {
    return controllers_.right.load(std::memory_order_acquire);
  }
  QiroDevManager* Listener() const { return listener_; }
  // The user's settings in force (defaults before the first Init).
  Settings SettingsInForce();

  // One look at the settings file: a save whose stamp has stood still
  // since the last look is read, merged with the settings in force and
  // published (live_settings.h). The watcher thread calls it every
  // kSettingsPollMs from Init to Cleanup; tests call it themselves.
  void PollSettings();

 private:
  void CleanupSteps();
  void WatchSettings();
  // With settingsMutex_ held: `settings` in force from the next frame on.
  void PublishSettings(const Settings& settings);

  // leftController and rightController.
  ControllerSlots controllers_;
  QiroDevManager* listener_;
  // The watcher's state; the frame path never takes this lock.
  std::mutex settingsMutex_;
  Settings settings_;
  std::string settingsPath_;
  SettingsWatch watch_;
  // Every snapshot published since Init: a frame may still hold the one
  // before the last, so none is freed before Cleanup.
  std::vector<std::unique_ptr<SettingsSnapshot>> snapshots_;
  os::StoppableThread watcher_;
};

// Replaces the controller allocation (tests use it to make it fail); null
// restores `new (std::nothrow)`. Returns the previous one.
using ControllerAllocator = QIROTrackedDevice* (*)(const char* serialNumber, int32_t role);
ControllerAllocator SetControllerAllocator(ControllerAllocator allocator);

}  // namespace qiro
