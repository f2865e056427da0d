#include "provider.h"

#include <new>

#include "driver_entry.h"
#include "host_context.h"
#include "qiro_controllers.h"
#include "qiro_runtime.h"
#include "settings_location.h"
#include "wait_timer.h"

namespace qiro {
namespace {

constexpr int kNoticeRepeats = 10;
// The runtime's interface asks for 10 ms between the listener and the open.
constexpr int64_t kListenerPauseTicks = 100000;  // 100 ns ticks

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

// One line per problem, naming the file and the member; and, when there is a
// file, the settings in force. No file: nothing, as before settings existed.
void LogSettings(const SettingsReading& reading) {
  for (const SettingsProblem& problem : reading.problems) {
    DriverLog("QIRO settings: %s\n", ProblemLine(reading.path, problem).c_str());
  }
  if (reading.state != SettingsFileState::kMissing) {
    DriverLog("QIRO settings in force: %s\n", SettingsInForceLine(reading.settings).c_str());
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

  // The user's settings, once per Init and never on the frame path. A
  // setting never stops the driver: what cannot be used keeps its default.
  const SettingsReading reading = ReadSettingsFile(SettingsFilePath());

  // Both controllers are allocated before anything is started, so that a
  // failed allocation leaves no listener, link or log line behind.
  const ControllerAllocator allocate = g_allocator.load();
  QIROTrackedDevice* left = allocate(kLeftControllerSerial, kQiroHandLeft);
  QIROTrackedDevice* right =
      left != nullptr ? allocate(kRightControllerSerial, kQiroHandRight) : nullptr;
  if (left == nullptr || right == nullptr) {
    delete left;
    return kInitResourceFailure;
  }

  SetLogSinkIfUnset(log);
  DriverLog(
      ">>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider Init"
      "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n");
  LogSettings(reading);
  settings_ = reading.settings;
  listener_->Configure(settings_);
  // With the hands swapped, each controller's pulses go to the kit's hand
  // whose record drives it.
  left->SetHaptics(settings_.swapHands ? kQiroHandRight : kQiroHandLeft, settings_.haptics);
  right->SetHaptics(settings_.swapHands ? kQiroHandLeft : kQiroHandRight, settings_.haptics);
  SetEventListener(listener_);
  os::Pause100ns(kListenerPauseTicks);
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
