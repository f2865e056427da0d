/*
 * Keeps the host's driver context and the interface pointers fetched from it in process-wide
 * atomics, so the host's threads, the tracking thread and the watchdog thread can all use them
 * without a lock. TakeContext has to come first: it stores the context and empties all five
 * caches, so the next accessor call asks the new context. DriverLog formats into a stack buffer
 * and hands the text to the sink that SetLogSinkIfUnset set, or drops it while no sink is set.
 */
#include "host_context.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qiro {
namespace {

std::atomic<vr::IVRDriverContext*> g_context{nullptr};
std::atomic<void*> g_settings{nullptr};
std::atomic<void*> g_properties{nullptr};
std::atomic<void*> g_serverHost{nullptr};
std::atomic<void*> g_watchdogHost{nullptr};
std::atomic<void*> g_driverLog{nullptr};

// This is kept apart from g_driverLog and TakeContext never clears it, so the log sink outlives a
// change of context.
std::atomic<vr::IVRDriverLog*> g_logSink{nullptr};

void* Fetch(std::atomic<void*>& cached, const char* version) {
  // A cached null counts as unset, so a missing interface is asked for again on each call.
  void* pointer = cached.load(std::memory_order_acquire);
  if (pointer != nullptr) {
    return pointer;
  }
  vr::IVRDriverContext* context = g_context.load(std::memory_order_acquire);
  if (context == nullptr) {
    return nullptr;
  }
  int32_t error = 0;  // the host's error is never read
  pointer = context->GetGenericInterface(version, &error);
  // Two threads may both miss and both ask; each stores a whole pointer, so the last store wins
  // and no reader sees a torn value.
  cached.store(pointer, std::memory_order_release);
  return pointer;
}

}  // namespace

namespace HostInterfaces {

void TakeContext(vr::IVRDriverContext* context) {
  g_context.store(context, std::memory_order_release);
  g_settings.store(nullptr, std::memory_order_release);
  g_properties.store(nullptr, std::memory_order_release);
  g_serverHost.store(nullptr, std::memory_order_release);
  g_watchdogHost.store(nullptr, std::memory_order_release);
  g_driverLog.store(nullptr, std::memory_order_release);
}

vr::IVRSettings* Settings() {
  return static_cast<vr::IVRSettings*>(Fetch(g_settings, vr::kSettingsVersion));
}

vr::IVRProperties* Properties() {
  return static_cast<vr::IVRProperties*>(Fetch(g_properties, vr::kPropertiesVersion));
}

vr::IVRServerDriverHost* ServerHost() {
  return static_cast<vr::IVRServerDriverHost*>(Fetch(g_serverHost, vr::kServerDriverHostVersion));
}

vr::IVRWatchdogHost* WatchdogHost() {
  return static_cast<vr::IVRWatchdogHost*>(Fetch(g_watchdogHost, vr::kWatchdogHostVersion));
}

vr::IVRDriverLog* DriverLog() {
  return static_cast<vr::IVRDriverLog*>(Fetch(g_driverLog, vr::kDriverLogVersion));
}

}  // namespace HostInterfaces

vr::IVRDriverLog* LogSink() { return g_logSink.load(std::memory_order_acquire); }

void SetLogSinkIfUnset(vr::IVRDriverLog* log) {
  vr::IVRDriverLog* expected = nullptr;
  // The exchange succeeds only while the sink is null, so a later call with another log leaves the
  // first sink in place.
  g_logSink.compare_exchange_strong(expected, log, std::memory_order_acq_rel);
}

void DriverLog(const char* format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  // Text longer than 1023 characters is cut; the terminator takes the last byte.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  buffer[sizeof buffer - 1] = '\0';  // also where a C runtime does not terminate cut text
  vr::IVRDriverLog* sink = LogSink();
  if (sink != nullptr) {
    sink->Log(buffer);
  }
}

}  // namespace qiro
