// A host whose slots do nothing but count: the cheapest host the driver can
// talk to, for measuring the driver's own cost and for long runs in which a
// recording host would grow without bound. Thread-safe (relaxed counters).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "vr_driver_interfaces.h"

namespace quality {

// Context() hands the driver context_, whose GetGenericInterface returns pointers to the slot
// members below, so a NullHost must outlive every driver given its context.
class NullHost {
 public:
  vr::IVRDriverContext* Context() { return &context_; }

  uint64_t Poses() const { return server_.poses.load(std::memory_order_relaxed); }
  uint64_t Events() const { return server_.events.load(std::memory_order_relaxed); }
  uint64_t Wakes() const { return watchdog_.wakes.load(std::memory_order_relaxed); }
  // The devices announced last, left and right in the order they came.
  vr::ITrackedDeviceServerDriver* Announced(int index) const {
    // index & 1 folds any index onto the two slots, so Announced(3) reads slot 1; the acquire load
    // pairs with the release store in AnnounceDevice.
    return server_.announced[index & 1].load(std::memory_order_acquire);
  }
  uint64_t Announcements() const { return server_.announcements.load(std::memory_order_relaxed); }

 private:
  struct Server final : vr::IVRServerDriverHost {
    bool AnnounceDevice(const char*, int32_t, vr::ITrackedDeviceServerDriver* device) override {
      // fetch_add returns the count before this call, so the first announcement goes to slot 0,
      // the second to slot 1 and the third overwrites slot 0, which keeps the last two.
      const uint64_t n = announcements.fetch_add(1, std::memory_order_relaxed);
      // The release store lets a thread that acquires this pointer in Announced see what was
      // written before the announcement.
      announced[n & 1].store(device, std::memory_order_release);
      return true;
    }
    void PoseChanged(uint32_t, const vr::PoseRecord*, uint32_t) override {
      poses.fetch_add(1, std::memory_order_relaxed);
    }
    void Reserved2() override {}
    void ButtonPressed(uint32_t, uint32_t, double) override { Event(); }
    void ButtonReleased(uint32_t, uint32_t, double) override { Event(); }
    void ButtonTouched(uint32_t, uint32_t, double) override { Event(); }
    void ButtonUntouched(uint32_t, uint32_t, double) override { Event(); }
    void AxisChanged(uint32_t, uint32_t, const vr::AxisRecord*) override { Event(); }
    void Event() { events.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<uint64_t> poses{0};
    std::atomic<uint64_t> events{0};
    std::atomic<uint64_t> announcements{0};
    std::atomic<vr::ITrackedDeviceServerDriver*> announced[2] = {{nullptr}, {nullptr}};
  };
  struct Properties final : vr::IVRProperties {
    int32_t Reserved0() override { return 0; }
    // Each of the count records is marked with error 0 and nothing is stored, so every property
    // write looks accepted; records must hold at least count entries.
    int32_t WriteProperties(uint64_t, vr::PropertyWriteRecord* records, uint32_t count) override {
      for (uint32_t i = 0; i < count; ++i) {
        records[i].errorResult = 0;
      }
      return 0;
    }
    int32_t Reserved2() override { return 0; }
    // Each object id gets its own container by offset: id 5 gives 0x1005.
    uint64_t ContainerOf(uint32_t objectId) override { return 0x1000u + objectId; }
  };
  struct HostLog final : vr::IVRDriverLog {
    void Log(const char*) override {}
  };
  struct Watchdog final : vr::IVRWatchdogHost {
    void WakeUp() override { wakes.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<uint64_t> wakes{0};
  };
  struct Settings final : vr::IVRSettings {
    void Reserved0() override {}
  };
  struct HostContext final : vr::IVRDriverContext {
    explicit HostContext(NullHost* owner) : host(owner) {}
    // A version matches only by exact strcmp with one of the five constants. Each static_cast
    // returns the interface part of the member. error may be null; when given, it is set to 0 on a
    // match and 105 otherwise.
    void* GetGenericInterface(const char* version, int32_t* error) override {
      if (error != nullptr) {
        *error = 0;
      }
      if (std::strcmp(version, vr::kServerDriverHostVersion) == 0) {
        return static_cast<vr::IVRServerDriverHost*>(&host->server_);
      }
      if (std::strcmp(version, vr::kPropertiesVersion) == 0) {
        return static_cast<vr::IVRProperties*>(&host->properties_);
      }
      if (std::strcmp(version, vr::kDriverLogVersion) == 0) {
        return static_cast<vr::IVRDriverLog*>(&host->log_);
      }
      if (std::strcmp(version, vr::kWatchdogHostVersion) == 0) {
        return static_cast<vr::IVRWatchdogHost*>(&host->watchdog_);
      }
      if (std::strcmp(version, vr::kSettingsVersion) == 0) {
        return static_cast<vr::IVRSettings*>(&host->settings_);
      }
      if (error != nullptr) {
        *error = 105;
      }
      return nullptr;
    }
    NullHost* host;
  };

  Server server_;
  Properties properties_;
  HostLog log_;
  Watchdog watchdog_;
  Settings settings_;
  // Passes this, so each interface the context hands out points into this same NullHost.
  HostContext context_{this};
};

}  // namespace quality
