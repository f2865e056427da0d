#include "provider.h"

#include <chrono>
#include <new>

#include "driver_entry.h"
#include "host_context.h"
#include "platform.h"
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

// With the hands swapped, each controller's pulses go to the kit's hand
// whose record drives it; a hand switched off sends none.
void SetHaptics(QIROTrackedDevice* left, QIROTrackedDevice* right, const Settings& settings) {
  if (left != nullptr) {
    left->SetHaptics(settings.swapHands ? kQiroHandRight : kQiroHandLeft,
                     settings.haptics && settings.left.enabled);
  }
  if (right != nullptr) {
    right->SetHaptics(settings.swapHands ? kQiroHandLeft : kQiroHandRight,
                      settings.haptics && settings.right.enabled);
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

  // The user's settings, read here and then by the watcher thread whenever
  // the file changes; never on the frame path. A setting never stops the
  // driver: what cannot be used keeps its default.
  const std::string settingsPath = SettingsFilePath();
  const platform::FileStamp stamp = platform::StampFile(settingsPath);
  const SettingsReading reading = ReadSettingsFile(settingsPath);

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
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings_ = reading.settings;
    settingsPath_ = settingsPath;
    watch_ = SettingsWatch(stamp);
    snapshots_.push_back(std::make_unique<SettingsSnapshot>(MakeSnapshot(settings_)));
    listener_->Configure(snapshots_.back().get());
    SetHaptics(left, right, settings_);
  }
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
  // Without a thread the settings stay as read: the driver runs on.
  if (!watcher_.Start([this] { WatchSettings(); })) {
    DriverLog("QIRO settings: no thread to watch the file; changes apply at the next start\n");
  }
  return vr::kInitOk;
}

void QIROServerDriver::Cleanup() { CleanupSteps(); }

Settings QIROServerDriver::SettingsInForce() {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

void QIROServerDriver::WatchSettings() {
  auto next = os::StoppableThread::Clock::now();
  for (;;) {
    next += std::chrono::milliseconds(kSettingsPollMs);
    if (watcher_.WaitForStop(next)) {
      return;
    }
    PollSettings();
  }
}

void QIROServerDriver::PollSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  const platform::FileStamp before = platform::StampFile(settingsPath_);
  if (!watch_.Poll(before)) {
    return;
  }
  watch_.Read(before);
  const LiveReading live = MergeLiveReading(settings_, ReadSettingsFile(settingsPath_));
  for (const std::string& line : live.problems) {
    DriverLog("QIRO settings: %s\n", line.c_str());
  }
  if (live.changed.empty()) {
    return;
  }
  DriverLog("QIRO settings changed: %s\n", ChangedMembersText(live.settings, live.changed).c_str());
  DriverLog("QIRO settings in force: %s\n", SettingsInForceLine(live.settings).c_str());
  PublishSettings(live.settings);
}

void QIROServerDriver::PublishSettings(const Settings& settings) {
  settings_ = settings;
  snapshots_.push_back(std::make_unique<SettingsSnapshot>(MakeSnapshot(settings)));
  listener_->Publish(snapshots_.back().get());
  SetHaptics(controllers_.left.load(std::memory_order_acquire),
             controllers_.right.load(std::memory_order_acquire), settings);
}

void QIROServerDriver::CleanupSteps() {
  watcher_.Stop();  // before the controllers go: it sets their haptics
  DriverLog("===================Cleanup======================\n");
  for (int i = 0; i < kNoticeRepeats; ++i) {
    notify_Qiro_GameOver();
  }
  close_Qiro_ZeroMQ();  // no frame arrives after it returns
  DestroyController(controllers_.left, listener_);
  DestroyController(controllers_.right, listener_);
  // No frame and no loss check holds a snapshot of ours past this.
  listener_->Configure(DefaultSnapshot());
  std::lock_guard<std::mutex> lock(settingsMutex_);
  snapshots_.clear();
}

void QIROServerDriver::Reserved3() { listener_->CheckTracking(); }

const char* const* QIROServerDriver::InterfaceVersions() { return kInterfaceVersions; }

}  // namespace qiro
