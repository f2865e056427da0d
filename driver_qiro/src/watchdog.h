// The watchdog provider: while initialised, a thread of its own wakes the VR
// runtime each time the Y key has been pressed.
#pragma once

#include <cstdint>

#include "threads.h"
#include "vr_driver_interfaces.h"

namespace qiro {

constexpr int kWatchedKey = 0x59;          // virtual-key code of Y
constexpr int64_t kPollPauseTicks = 5000;  // 500 us in 100 ns ticks

class CClientDriver final : public vr::IVRWatchdogProvider {
 public:
  CClientDriver() = default;
  // Does nothing: the host calls Cleanup before it unloads the library.
  ~CClientDriver() = default;
  CClientDriver(const CClientDriver&) = delete;
  CClientDriver& operator=(const CClientDriver&) = delete;

  int32_t Init(vr::IVRDriverContext* context) override;
  void Cleanup() override;

  bool Watching() const { return watchdogThread_ != nullptr; }

 private:
  os::Thread* watchdogThread_ = nullptr;
};

// The key-state query the loop uses; tests put a fake in its place. Null
// restores the platform's. Returns the previous one.
using KeyStateSource = int16_t (*)(int virtualKey);
KeyStateSource SetKeyStateSource(KeyStateSource source);

}  // namespace qiro
