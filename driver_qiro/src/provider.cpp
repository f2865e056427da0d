#include "provider.h"

#include <chrono>
#include <new>
#include <thread>

#include "driver_entry.h"
#include "host_context.h"
#include "qiro_runtime.h"

namespace qiro {
namespace {

constexpr const char* kLeftSerialNumber = "QIRO_Tracking_controller_Left";
constexpr const char* kRightSerialNumber = "QIRO_Tracking_controller_Right";
constexpr int kNoticeRepeats = 10;

const char* const kInterfaceVersions[] = {
    vr::kSettingsVersion,
    vr::kTrackedDeviceServerDriverVersion,
    vr::kDisplayComponentVersion,
    vr::kDriverDirectModeComponentVersion,
    vr::kControllerComponentVersion,
    vr::kCameraComponentVersion,
    vr::kServerTrackedDeviceProviderVersion,
    vr::kWatchdogProviderVersion,
    vr::kVirtualDisplayVersion,
    nullptr,
};

QIROTrackedDevice* AllocateController(const char* serialNumber, int32_t role) {
  return new (std::nothrow) QIROTrackedDevice(serialNumber, role);
}

std::atomic<ControllerAllocator> g_allocator{&AllocateController};

void Announce(QIROTrackedDevice* controller) {
  vr::IVRServerDriverHost* host = HostInterfaces::ServerHost();
  if (host == nullptr) {
    return;  // the host withdrew the interface since Init checked it
  }
  const ControllerText serial = controller->SerialNumber();
  host->AnnounceDevice(serial.text, vr::kDeviceClassController,
                       static_cast<vr::ITrackedDeviceServerDriver*>(controller));
}

void DestroyController(std::atomic<QIROTrackedDevice*>& slot, QiroDevManager* listener) {
  // Emptied before the controller goes, so that no reader meets a dying one;
  // a loss check on another host thread may still be writing to it.
  QIROTrackedDevice* controller = slot.exchange(nullptr, std::memory_order_acq_rel);
  if (controller != nullptr) {
    listener->WaitForWriters();
    controller->OnDeactivate();
    delete controller;
  }
}

}  // namespace

ControllerAllocator SetControllerAllocator(ControllerAllocator allocator) {
  return g_allocator.exchange(allocator != nullptr ? allocator : &AllocateController);
}

QIROServerDriver::QIROServerDriver() : listener_(CreateListener(&controllers_)) {}

QIROServerDriver::~QIROServerDriver() {
  CleanupSteps();
  CloseFileLog();
}

int32_t QIROServerDriver::Init(vr::IVRDriverContext* context) {
  HostInterfaces::TakeContext(context);
  if (HostInterfaces::ServerHost() == nullptr) {
    return vr::kInitInterfaceNotFound;
  }
  if (HostInterfaces::Settings() == nullptr) {
    return vr::kInitInterfaceNotFound;
  }
  HostInterfaces::Properties();  // the controllers meet its absence later
  vr::IVRDriverLog* log = HostInterfaces::DriverLog();
  if (log == nullptr) {
    return vr::kInitInterfaceNotFound;
  }

  // Both controllers are allocated before anything is started, so that a
  // failed allocation leaves no listener, link or log line behind.
  const ControllerAllocator allocate = g_allocator.load();
  QIROTrackedDevice* left = allocate(kLeftSerialNumber, kRoleLeft);
  QIROTrackedDevice* right = left != nullptr ? allocate(kRightSerialNumber, kRoleRight) : nullptr;
  if (left == nullptr || right == nullptr) {
    delete left;
    return kInitResourceFailure;
  }

  SetLogSinkIfUnset(log);
  DriverLog(
      ">>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider Init"
      "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n");
  SetEventListener(listener_);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Its answer changes nothing here (a kit may answer before its service is
  // up); a failure is named in the host's log for whoever reads it.
  const int32_t opened = open_Qiro_ZeroMQ();
  if (opened != 0) {
    DriverLog("qiroRuntime: open_Qiro_ZeroMQ answered %d\n", static_cast<int>(opened));
  }

  // Published only once fully built: the tracking thread may already be
  // reading these pointers.
  controllers_.left.store(left, std::memory_order_release);
  controllers_.right.store(right, std::memory_order_release);

  Announce(left);
  Announce(right);
  for (int i = 0; i < kNoticeRepeats; ++i) {
    notify_Qiro_GameBegin();
  }
  return vr::kInitOk;
}

void QIROServerDriver::Cleanup() { CleanupSteps(); }

void QIROServerDriver::CleanupSteps() {
  DriverLog("===================Cleanup======================\n");
  for (int i = 0; i < kNoticeRepeats; ++i) {
    notify_Qiro_GameOver();
  }
  close_Qiro_ZeroMQ();  // no frame arrives after it returns
  DestroyController(controllers_.left, listener_);
  DestroyController(controllers_.right, listener_);
}

void QIROServerDriver::Reserved3() { listener_->CheckTracking(); }

const char* const* QIROServerDriver::InterfaceVersions() { return kInterfaceVersions; }

}  // namespace qiro
