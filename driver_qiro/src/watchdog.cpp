#include "watchdog.h"

#include <atomic>

#include "host_context.h"
#include "platform.h"
#include "wait_timer.h"

namespace qiro {
namespace {

std::atomic<bool> stopWatchdog{false};
std::atomic<KeyStateSource> g_keyState{&platform::AsyncKeyState};

void WatchdogLoop(void*) {
  // Wakes within the 500 us pause; the thread library's sleep_until would
  // spin for waits under a millisecond on Windows.
  os::WaitTimer timer;
  while (!stopWatchdog.load(std::memory_order_acquire)) {
    const KeyStateSource keyState = g_keyState.load(std::memory_order_acquire);
    // Bit 0: pressed since the previous query. The other bits are not looked at.
    if ((keyState(kWatchedKey) & 1) != 0) {
      if (vr::IVRWatchdogHost* host = HostInterfaces::WatchdogHost()) {
        host->WakeUp();
      }
    }
    timer.Sleep100ns(kPollPauseTicks);
  }
}

}  // namespace

KeyStateSource SetKeyStateSource(KeyStateSource source) {
  return g_keyState.exchange(source != nullptr ? source : &platform::AsyncKeyState);
}

int32_t CClientDriver::Init(vr::IVRDriverContext* context) {
  HostInterfaces::TakeContext(context);
  if (HostInterfaces::WatchdogHost() == nullptr) {
    return vr::kInitInterfaceNotFound;
  }
  if (HostInterfaces::Settings() == nullptr) {
    return vr::kInitInterfaceNotFound;
  }
  if (HostInterfaces::DriverLog() == nullptr) {
    return vr::kInitInterfaceNotFound;  // not handed to the log sink: no log here
  }
  if (watchdogThread_ != nullptr) {
    // Already watching, with the context just taken. A second loop would
    // outlive the next Cleanup, which joins only one thread.
    return vr::kInitOk;
  }
  stopWatchdog.store(false, std::memory_order_release);
  os::Thread* thread = os::StartThread(&WatchdogLoop, nullptr);
  if (thread == nullptr) {
    return kInitResourceFailure;
  }
  watchdogThread_ = thread;
  return vr::kInitOk;
}

void CClientDriver::Cleanup() {
  stopWatchdog.store(true, std::memory_order_release);
  if (watchdogThread_ == nullptr) {
    return;
  }
  os::JoinThread(watchdogThread_);
  watchdogThread_ = nullptr;
}

}  // namespace qiro
