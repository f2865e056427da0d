// The tracked device provider: connects the driver to the host and to the
// tracking runtime and owns the two controllers.
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge.h"
#include "controller.h"
#include "controller_slots.h"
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

 private:
  void CleanupSteps();

  // leftController and rightController.
  ControllerSlots controllers_;
  QiroDevManager* listener_;
};

// Replaces the controller allocation (tests use it to make it fail); null
// restores `new (std::nothrow)`. Returns the previous one.
using ControllerAllocator = QIROTrackedDevice* (*)(const char* serialNumber, int32_t role);
ControllerAllocator SetControllerAllocator(ControllerAllocator allocator);

}  // namespace qiro
