/*
 * Implements a driver host that records each call a driver makes into it as a HostCall carrying a
 * text line, a kind, the calling thread and a time. Impl owns one object per host interface, each
 * with a back pointer to Impl. A driver reaches them through the context's GetGenericInterface,
 * and each callback builds a HostCall and hands it to Add, or to Pose, which append it under one
 * mutex. Callers steer behaviour with Withhold, SetRecordPoses, SetPropertyError and a call hook,
 * and read results back with Calls, Lines, TakeCalls, PoseCount and AnnouncedDevices.
 */
#include "recording_host.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "format.h"

namespace vr_host {
namespace {

using os::Format;

// With no space, find returns npos and the whole line is the kind; "PoseChanged 3 64" gives
// "PoseChanged".
std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

// The text of a property value, read no further than its declared size.
std::string PropertyValueText(const vr::PropertyWriteRecord& record) {
  if (record.value == nullptr) {
    return "(null)";
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(record.value);
  switch (record.typeTag) {
    case vr::kPropertyTagText: {
      std::string text;
      // Stops at the declared size or the first zero byte, whichever comes first, so unterminated
      // text is never overrun; size 5 over "hi", a zero and two more bytes gives "hi".
      for (uint32_t i = 0; i < record.valueSize && bytes[i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[i]));
      }
      return text;
    }
    case vr::kPropertyTagInt32: {
      // A value too small for the integer gives "(short)" instead of a read past its end.
      if (record.valueSize < sizeof(int32_t)) {
        return "(short)";
      }
      int32_t value;
      // memcpy makes no alignment assumption about the driver's buffer.
      std::memcpy(&value, bytes, sizeof value);
      return Format("%" PRId32, value);
    }
    case vr::kPropertyTagUint64: {
      if (record.valueSize < sizeof(uint64_t)) {
        return "(short)";
      }
      uint64_t value;
      std::memcpy(&value, bytes, sizeof value);
      return Format("0x%llx", static_cast<unsigned long long>(value));
    }
    default: return "(tag)";
  }
}

}  // namespace

// Every field below mutex is read and written only under it; propertyError is atomic and is read
// without it.
struct RecordingHost::Impl {
  // Every host interface is a sub-object of its own, as the real host's are.
  struct Context final : vr::IVRDriverContext {
    explicit Context(Impl* impl) : impl(impl) {}
    void* GetGenericInterface(const char* version, int32_t* error) override {
      return impl->GetInterface(version, error);
    }
    Impl* impl;
  };

  struct ServerHost final : vr::IVRServerDriverHost {
    explicit ServerHost(Impl* impl) : impl(impl) {}
    bool AnnounceDevice(const char* serialNumber, int32_t deviceClass,
                        vr::ITrackedDeviceServerDriver* device) override {
      HostCall call;
      // A null serial is recorded as "(null)". The device pointer is kept so Add can append it to
      // announced. The announcement is always accepted.
      call.text = serialNumber != nullptr ? serialNumber : "(null)";
      call.number = static_cast<uint32_t>(deviceClass);
      call.device = device;
      call.line = Format("AnnounceDevice %s %" PRId32, call.text.c_str(), deviceClass);
      impl->Add(std::move(call));
      return true;
    }
    void PoseChanged(uint32_t objectId, const vr::PoseRecord* pose, uint32_t poseSize) override {
      impl->Pose(objectId, pose, poseSize);
    }
    // Reserved slots record an "Unexpected" call naming the interface version and slot number.
    void Reserved2() override { impl->Unexpected(vr::kServerDriverHostVersion, 2); }
    void ButtonPressed(uint32_t objectId, uint32_t button, double timeOffset) override {
      impl->Button("ButtonPressed", objectId, button, timeOffset);
    }
    void ButtonReleased(uint32_t objectId, uint32_t button, double timeOffset) override {
      impl->Button("ButtonReleased", objectId, button, timeOffset);
    }
    void ButtonTouched(uint32_t objectId, uint32_t button, double timeOffset) override {
      impl->Button("ButtonTouched", objectId, button, timeOffset);
    }
    void ButtonUntouched(uint32_t objectId, uint32_t button, double timeOffset) override {
      impl->Button("ButtonUntouched", objectId, button, timeOffset);
    }
    void AxisChanged(uint32_t objectId, uint32_t axis, const vr::AxisRecord* value) override {
      HostCall call;
      call.objectId = objectId;
      call.number = axis;
      if (value != nullptr) {
        call.axis = *value;
        call.line = Format("AxisChanged %" PRIu32 " %" PRIu32 " %g %g", objectId, axis,
                           static_cast<double>(value->x), static_cast<double>(value->y));
      } else {
        // With a null value the axis field keeps its default.
        call.line = Format("AxisChanged %" PRIu32 " %" PRIu32 " (null)", objectId, axis);
      }
      impl->Add(std::move(call));
    }
    Impl* impl;
  };

  struct Properties final : vr::IVRProperties {
    explicit Properties(Impl* impl) : impl(impl) {}
    int32_t Reserved0() override {
      impl->Unexpected(vr::kPropertiesVersion, 0);
      return 0;
    }
    int32_t WriteProperties(uint64_t container, vr::PropertyWriteRecord* records,
                            uint32_t count) override {
      // Read once per call, so every record in one batch gets the same error even if
      // SetPropertyError runs meanwhile.
      const int32_t error = impl->propertyError.load();
      for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        vr::PropertyWriteRecord& record = records[i];
        HostCall call;
        call.number = static_cast<uint32_t>(record.property);
        call.text = PropertyValueText(record);
        call.line = Format("WriteProperty %llu %" PRId32 " %" PRIu32 " %" PRIu32 " %s",
                           static_cast<unsigned long long>(container), record.property,
                           record.typeTag, record.valueSize, call.text.c_str());
        impl->Add(std::move(call));
        // Each record's errorResult gets the configured error, while the method itself always
        // returns 0.
        record.errorResult = error;
      }
      return 0;
    }
    int32_t Reserved2() override {
      impl->Unexpected(vr::kPropertiesVersion, 2);
      return 0;
    }
    uint64_t ContainerOf(uint32_t objectId) override {
      HostCall call;
      call.objectId = objectId;
      call.line = Format("ContainerOf %" PRIu32, objectId);
      impl->Add(std::move(call));
      // The request is recorded first; the answer comes from ContainerFor.
      return ContainerFor(objectId);
    }
    Impl* impl;
  };

  struct DriverLog final : vr::IVRDriverLog {
    explicit DriverLog(Impl* impl) : impl(impl) {}
    void Log(const char* message) override {
      HostCall call;
      call.text = message != nullptr ? message : "(null)";
      // Only one trailing newline is dropped: "hello\n" gives the line "Log hello".
      if (!call.text.empty() && call.text.back() == '\n') {
        call.text.pop_back();
      }
      call.line = "Log " + call.text;
      impl->Add(std::move(call));
    }
    Impl* impl;
  };

  struct WatchdogHost final : vr::IVRWatchdogHost {
    explicit WatchdogHost(Impl* impl) : impl(impl) {}
    void WakeUp() override {
      HostCall call;
      call.line = "WakeUp";
      impl->Add(std::move(call));
    }
    Impl* impl;
  };

  struct Settings final : vr::IVRSettings {
    explicit Settings(Impl* impl) : impl(impl) {}
    void Reserved0() override { impl->Unexpected(vr::kSettingsVersion, 0); }
    Impl* impl;
  };

  // Impl lives on the heap behind impl_, so the back pointers and the interface addresses handed
  // to drivers stay valid until the host is destroyed.
  Impl()
      : context(this),
        serverHost(this),
        properties(this),
        driverLog(this),
        watchdogHost(this),
        settings(this) {}

  void* GetInterface(const char* version, int32_t* error) {
    HostCall call;
    // GetInterface appends to calls itself instead of going through Add, so the call hook never
    // sees these calls.
    call.kind = "GetInterface";
    call.text = version != nullptr ? version : "(null)";
    call.line = "GetInterface " + call.text;
    void* answer = nullptr;
    if (version != nullptr) {
      const std::string name(version);
      // Only an exact match of the whole version string answers; any other version gets null.
      if (name == vr::kServerDriverHostVersion) {
        // The cast to the interface base makes the returned pointer address that base sub-object.
        answer = static_cast<vr::IVRServerDriverHost*>(&serverHost);
      } else if (name == vr::kPropertiesVersion) {
        answer = static_cast<vr::IVRProperties*>(&properties);
      } else if (name == vr::kDriverLogVersion) {
        answer = static_cast<vr::IVRDriverLog*>(&driverLog);
      } else if (name == vr::kWatchdogHostVersion) {
        answer = static_cast<vr::IVRWatchdogHost*>(&watchdogHost);
      } else if (name == vr::kSettingsVersion) {
        answer = static_cast<vr::IVRSettings*>(&settings);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Withholding overrides a match, so a driver sees the interface as absent. It is checked
      // under the lock that Withhold takes.
      if (version != nullptr && withheld.count(version) != 0) {
        answer = nullptr;
      }
      call.thread = std::this_thread::get_id();
      call.time = std::chrono::steady_clock::now();
      calls.push_back(std::move(call));
    }
    // The host's "interface not found" code; drivers never read it.
    if (error != nullptr) {
      *error = answer != nullptr ? 0 : 105;
    }
    return answer;
  }

  void Pose(uint32_t objectId, const vr::PoseRecord* pose, uint32_t poseSize) {
    HostCall call;
    call.objectId = objectId;
    call.number = poseSize;
    if (pose != nullptr) {
      // At most sizeof call.pose bytes are copied; a larger poseSize is cut off, while number
      // still keeps the size the driver gave.
      std::memcpy(&call.pose, pose, poseSize < sizeof call.pose ? poseSize : sizeof call.pose);
    }
    call.line = Format("PoseChanged %" PRIu32 " %" PRIu32, objectId, poseSize);
    call.kind = "PoseChanged";
    call.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex);
    call.time = std::chrono::steady_clock::now();
    // The count rises even when poses are not recorded, so PoseCount keeps working while calls
    // stays small. Pose never calls the hook.
    ++poseCounts[objectId];
    if (recordPoses) {
      calls.push_back(std::move(call));
    }
  }

  void Button(const char* kind, uint32_t objectId, uint32_t button, double timeOffset) {
    HostCall call;
    call.objectId = objectId;
    call.number = button;
    call.timeOffset = timeOffset;
    call.line = Format("%s %" PRIu32 " %" PRIu32, kind, objectId, button);
    Add(std::move(call));
  }

  void Unexpected(const char* version, int slot) {
    HostCall call;
    call.text = version;
    call.number = static_cast<uint32_t>(slot);
    call.line = Format("Unexpected %s %d", version, slot);
    Add(std::move(call));
  }

  // Add fills in the kind if it is empty, stamps the thread and, under the lock, the time, appends
  // the call, and then runs the hook.
  void Add(HostCall call) {
    if (call.kind.empty()) {
      call.kind = FirstWord(call.line);
    }
    call.thread = std::this_thread::get_id();
    CallHook hook;
    {
      std::lock_guard<std::mutex> lock(mutex);
      call.time = std::chrono::steady_clock::now();
      // Chosen by kind, so a call passed to Record with kind "AnnounceDevice" also lands in
      // announced.
      if (call.kind == "AnnounceDevice") {
        announced.push_back(static_cast<vr::ITrackedDeviceServerDriver*>(call.device));
      }
      // The hook is copied under the lock and run after release, so it can call back into the
      // host, for example Lines, without deadlocking.
      hook = callHook;
      // Copied rather than moved, because the hook still needs the call afterwards.
      calls.push_back(call);
    }
    if (hook) {
      hook(call);
    }
  }

  Context context;
  ServerHost serverHost;
  Properties properties;
  DriverLog driverLog;
  WatchdogHost watchdogHost;
  Settings settings;

  std::atomic<int32_t> propertyError{0};

  mutable std::mutex mutex;
  std::set<std::string> withheld;
  bool recordPoses = true;
  std::vector<HostCall> calls;
  std::map<uint32_t, uint64_t> poseCounts;
  std::vector<vr::ITrackedDeviceServerDriver*> announced;
  CallHook callHook;
};

RecordingHost::RecordingHost() : impl_(new Impl()) {}
RecordingHost::~RecordingHost() = default;

vr::IVRDriverContext* RecordingHost::Context() { return &impl_->context; }

// Inserting an existing version or erasing an absent one changes nothing.
void RecordingHost::Withhold(const std::string& version, bool withheld) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (withheld) {
    impl_->withheld.insert(version);
  } else {
    impl_->withheld.erase(version);
  }
}

void RecordingHost::SetRecordPoses(bool record) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->recordPoses = record;
}

void RecordingHost::SetPropertyError(int32_t error) { impl_->propertyError.store(error); }

// Returns a copy, so the caller can read it while drivers keep adding calls.
std::vector<HostCall> RecordingHost::Calls() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->calls;
}

std::vector<std::string> RecordingHost::Lines() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> lines;
  lines.reserve(impl_->calls.size());
  for (const HostCall& call : impl_->calls) {
    lines.push_back(call.line);
  }
  return lines;
}

std::vector<std::string> RecordingHost::Lines(const std::string& kinds) const {
  std::set<std::string> wanted;
  std::istringstream words(kinds);
  // Kinds are split on whitespace; "Log WakeUp" keeps only those two kinds, in recorded order.
  for (std::string word; words >> word;) {
    wanted.insert(word);
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> lines;
  for (const HostCall& call : impl_->calls) {
    if (wanted.count(call.kind) != 0) {
      lines.push_back(call.line);
    }
  }
  return lines;
}

void RecordingHost::Clear() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Leaves announced, withheld, recordPoses and the hook as they are.
  impl_->calls.clear();
  impl_->poseCounts.clear();
}

std::vector<HostCall> RecordingHost::TakeCalls() {
  std::vector<HostCall> taken;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // The swap hands over the whole list and leaves calls empty, while pose counts and announced
  // devices stay.
  taken.swap(impl_->calls);
  return taken;
}

uint64_t RecordingHost::PoseCount(uint32_t objectId) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const auto found = impl_->poseCounts.find(objectId);
  return found != impl_->poseCounts.end() ? found->second : 0;
}

std::vector<vr::ITrackedDeviceServerDriver*> RecordingHost::AnnouncedDevices() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->announced;
}

uint64_t RecordingHost::ContainerFor(uint32_t objectId) {
  // Distinct from object ids, so a driver that mixes them up is caught.
  return 0x1000000000ull + objectId;
}

// Calls passed in here get the same thread, time, hook and announced handling as calls made by
// drivers.
void RecordingHost::Record(HostCall call) { impl_->Add(std::move(call)); }

void RecordingHost::SetCallHook(CallHook hook) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->callHook = std::move(hook);
}

}  // namespace vr_host
