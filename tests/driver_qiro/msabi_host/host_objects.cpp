/*
 * Records each call the driver makes into the host objects. Every interface method appends a
 * zeroed HostCall to g_calls under a spin lock and returns a fixed answer, and Context hands out
 * the other objects by version string. CreateHost must run first: it fills the guard words,
 * constructs the six objects in place in g_blockStorage, publishes g_block and notes each object's
 * table pointer. HostIntact later compares those pointers, the guards and the overflow count.
 * Tests clear the record with ClearCalls, drive the driver, then read the calls through CallCount,
 * CallAt and CallsOf. PoseChanged also keeps the last pose for each object id, and WakeUp counts
 * wake-ups and signals an event.
 */
#include "host_objects.h"

#include "freestanding.h"
#include "report.h"
#include "win32.h"

namespace msabi {
namespace {

// HostIntact reports a guard group as overwritten when any of its words no longer equals this
// value.
constexpr uint64_t kGuard = 0x6A6A6A6A6A6A6A6Aull;
constexpr int kGuardWords = 4;

// Every host object between guard words, in one block of static storage.
struct HostBlock {
  // One guard group before the first object, one after the last and one between each pair of
  // neighbours: seven groups in all.
  uint64_t guard0[kGuardWords];
  Context context;
  uint64_t guard1[kGuardWords];
  ServerHost serverHost;
  uint64_t guard2[kGuardWords];
  Properties properties;
  uint64_t guard3[kGuardWords];
  DriverLog driverLog;
  uint64_t guard4[kGuardWords];
  WatchdogHost watchdogHost;
  uint64_t guard5[kGuardWords];
  Settings settings;
  uint64_t guard6[kGuardWords];
};

// Raw storage: objects with tables cannot be statically initialised here.
alignas(HostBlock) unsigned char g_blockStorage[sizeof(HostBlock)];
// Null until CreateHost runs. Context::GetGenericInterface, HostContext and HostIntact all
// dereference it.
HostBlock* g_block = nullptr;
constexpr int kObjects = 6;
// The table pointers captured right after construction, in ObjectAddresses order.
const void* g_tables[kObjects];

// Only entries [0, g_callCount) are current. Later entries may still hold data from before the
// last ClearCalls.
HostCall g_calls[kMaxCalls];
int g_callCount = 0;
// Counts the calls dropped because g_calls was full. Nothing shown resets it, so a single overflow
// makes every later HostIntact report the record as full.
int g_lost = 0;
int g_lock = 0;
// Indexed by object id. PoseChanged writes only slots 1 and 2, and slot 0 answers LastPose for any
// other id.
vr::PoseRecord g_lastPose[3];
uint32_t g_wakeUps = 0;
void* g_wakeUpEvent = nullptr;

// A spin lock over g_calls, g_callCount and g_lost, because the driver's tracking thread calls
// back while the test thread reads. Acquire on taking it and release on dropping it make an
// entry's fields visible together with the count.
void Lock() {
  while (__atomic_exchange_n(&g_lock, 1, __ATOMIC_ACQUIRE) != 0) {
  }
}
void Unlock() { __atomic_store_n(&g_lock, 0, __ATOMIC_RELEASE); }

// Returns the new entry, zeroed, with the lock held; Unlock afterwards.
HostCall* Record(CallKind kind) {
  Lock();
  // When the record is full, the caller still gets a writable, zeroed entry with the lock held.
  // Every recording method keeps working and must still Unlock, but the data goes nowhere and
  // g_lost notes the loss.
  if (g_callCount == kMaxCalls) {
    ++g_lost;
    static HostCall overflow;
    memset(&overflow, 0, sizeof overflow);
    return &overflow;
  }
  // Each entry is zeroed before use, so fields a method leaves unset read as 0 and text reads as
  // empty.
  HostCall* call = &g_calls[g_callCount++];
  memset(call, 0, sizeof *call);
  call->kind = kind;
  return call;
}

void RecordButton(CallKind kind, uint32_t objectId, uint32_t button, double timeOffset) {
  HostCall* call = Record(kind);
  call->objectId = objectId;
  call->number = button;
  call->time = timeOffset;
  Unlock();
}

// This order must match names[] in HostIntact and g_tables. The array is static, so the returned
// pointer stays valid and each call overwrites the same array.
const void* const* ObjectAddresses(const HostBlock& block) {
  static const void* addresses[kObjects];
  addresses[0] = &block.context;
  addresses[1] = &block.serverHost;
  addresses[2] = &block.properties;
  addresses[3] = &block.driverLog;
  addresses[4] = &block.watchdogHost;
  addresses[5] = &block.settings;
  return addresses;
}

// Reads the first pointer-sized word of the object, where the table pointer of these single-base
// polymorphic classes is kept.
const void* TableOf(const void* object) { return *static_cast<const void* const*>(object); }

}  // namespace

void* Context::GetGenericInterface(const char* version, int32_t* error) {
  HostCall* call = Record(CallKind::kGetInterface);
  // The version is copied in while the lock is held. Longer than 95 characters, it is cut to fit
  // text[96].
  CopyText(call->text, sizeof call->text, version);
  Unlock();
  if (SameText(version, vr::kServerDriverHostVersion)) {
    return static_cast<vr::IVRServerDriverHost*>(&g_block->serverHost);
  }
  if (SameText(version, vr::kPropertiesVersion)) {
    return static_cast<vr::IVRProperties*>(&g_block->properties);
  }
  if (SameText(version, vr::kDriverLogVersion)) {
    return static_cast<vr::IVRDriverLog*>(&g_block->driverLog);
  }
  if (SameText(version, vr::kWatchdogHostVersion)) {
    return static_cast<vr::IVRWatchdogHost*>(&g_block->watchdogHost);
  }
  if (SameText(version, vr::kSettingsVersion)) {
    return static_cast<vr::IVRSettings*>(&g_block->settings);
  }
  // An unknown or null version gives null. The error code is stored only when the caller supplied
  // a place for it.
  if (error != nullptr) {
    *error = vr::kInitInterfaceNotFound;
  }
  return nullptr;
}

bool ServerHost::AnnounceDevice(const char* serialNumber, int32_t deviceClass,
                                vr::ITrackedDeviceServerDriver* device) {
  HostCall* call = Record(CallKind::kAnnounce);
  CopyText(call->text, sizeof call->text, serialNumber);
  call->number = static_cast<uint32_t>(deviceClass);
  call->device = device;
  Unlock();
  // Every announcement is accepted. The device pointer is kept only in the call record, where the
  // test picks it up.
  return true;
}

void ServerHost::PoseChanged(uint32_t objectId, const vr::PoseRecord* pose, uint32_t poseSize) {
  HostCall* call = Record(CallKind::kPose);
  call->objectId = objectId;
  call->number = poseSize;
  // The pose is copied only when its size equals this program's PoseRecord and the id is 1 or 2.
  // For example, poseSize 0 or id 3 records the call and the size and nothing more.
  if (pose != nullptr && poseSize == sizeof(vr::PoseRecord) && (objectId == 1 || objectId == 2)) {
    memcpy(&g_lastPose[objectId], pose, sizeof *pose);
  }
  Unlock();
}

// A reserved slot leaves only a kHostReserved entry, which lets a step check see that the driver
// called one.
void ServerHost::Reserved2() {
  Record(CallKind::kHostReserved);
  Unlock();
}

void ServerHost::ButtonPressed(uint32_t objectId, uint32_t button, double timeOffset) {
  RecordButton(CallKind::kPressed, objectId, button, timeOffset);
}

void ServerHost::ButtonReleased(uint32_t objectId, uint32_t button, double timeOffset) {
  RecordButton(CallKind::kReleased, objectId, button, timeOffset);
}

void ServerHost::ButtonTouched(uint32_t objectId, uint32_t button, double timeOffset) {
  RecordButton(CallKind::kTouched, objectId, button, timeOffset);
}

void ServerHost::ButtonUntouched(uint32_t objectId, uint32_t button, double timeOffset) {
  RecordButton(CallKind::kUntouched, objectId, button, timeOffset);
}

void ServerHost::AxisChanged(uint32_t objectId, uint32_t axis, const vr::AxisRecord* value) {
  HostCall* call = Record(CallKind::kAxis);
  call->objectId = objectId;
  call->number = axis;
  // A null value leaves both axis entries at 0.0 from the zeroed entry.
  if (value != nullptr) {
    call->axis[0] = value->x;
    call->axis[1] = value->y;
  }
  Unlock();
}

int32_t Properties::Reserved0() {
  Record(CallKind::kHostReserved);
  Unlock();
  return 0;
}

int32_t Properties::WriteProperties(uint64_t container, vr::PropertyWriteRecord* records,
                                    uint32_t count) {
  // Each property becomes its own entry under its own lock. A null array or a count of 0 records
  // nothing and still returns 0.
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    vr::PropertyWriteRecord& record = records[i];
    HostCall* call = Record(CallKind::kWriteProperty);
    call->container = container;
    call->number = static_cast<uint32_t>(record.property);
    call->tag = record.typeTag;
    // objectId is reused here to hold the value size that CheckActivation compares.
    call->objectId = record.valueSize;
    if (record.value != nullptr) {
      if (record.typeTag == vr::kPropertyTagText) {
        CopyText(call->text, sizeof call->text, static_cast<const char*>(record.value));
      } else if (record.typeTag == vr::kPropertyTagInt32 && record.valueSize == 4) {
        call->value = static_cast<uint64_t>(*static_cast<const int32_t*>(record.value));
      } else if (record.typeTag == vr::kPropertyTagUint64 && record.valueSize == 8) {
        call->value = *static_cast<const uint64_t*>(record.value);
      }
    }
    Unlock();
    // Every write is marked successful in the driver's own array, after the lock has been
    // released.
    record.errorResult = 0;
  }
  return 0;
}

int32_t Properties::Reserved2() {
  Record(CallKind::kHostReserved);
  Unlock();
  return 0;
}

uint64_t Properties::ContainerOf(uint32_t objectId) {
  HostCall* call = Record(CallKind::kContainerOf);
  call->objectId = objectId;
  Unlock();
  // The container is the fixed base ORed with the id: id 2 gives kContainerBase | 2, which is what
  // CheckActivation expects in each write.
  return kContainerBase | objectId;
}

void DriverLog::Log(const char* message) {
  HostCall* call = Record(CallKind::kLog);
  CopyText(call->text, sizeof call->text, message);
  Unlock();
}

void WatchdogHost::WakeUp() {
  // Counted atomically and signalled outside the call lock. A waiter on WakeUpEvent reads the
  // count right after it wakes.
  __atomic_fetch_add(&g_wakeUps, 1u, __ATOMIC_ACQ_REL);
  SetEvent(g_wakeUpEvent);
}

void Settings::Reserved0() {
  Record(CallKind::kHostReserved);
  Unlock();
}

void CreateHost() {
  // Zeroed first, so any bytes the constructors do not write start as 0.
  memset(g_blockStorage, 0, sizeof g_blockStorage);
  HostBlock* block = reinterpret_cast<HostBlock*>(g_blockStorage);
  uint64_t* guards[] = {block->guard0, block->guard1, block->guard2, block->guard3,
                        block->guard4, block->guard5, block->guard6};
  for (uint64_t* guard : guards) {
    for (int i = 0; i < kGuardWords; ++i) {
      guard[i] = kGuard;
    }
  }
  // Placement new writes each object's table pointer. CreateHost must run once, before any other
  // function here.
  new (&block->context) Context();
  new (&block->serverHost) ServerHost();
  new (&block->properties) Properties();
  new (&block->driverLog) DriverLog();
  new (&block->watchdogHost) WatchdogHost();
  new (&block->settings) Settings();
  // g_block is published only after every object exists, so nothing reached through it sees a
  // half-built host.
  g_block = block;
  const void* const* objects = ObjectAddresses(*block);
  for (int i = 0; i < kObjects; ++i) {
    g_tables[i] = TableOf(objects[i]);
  }
  // Auto-reset and initially unset: each SetEvent in WakeUp releases one wait, and the event then
  // resets itself.
  g_wakeUpEvent = CreateEventW(nullptr, 0, 0, nullptr);
}

vr::IVRDriverContext* HostContext() { return &g_block->context; }

// Reports every changed table pointer, each overwritten guard group once, and a full call record.
// detail receives at most capacity - 1 characters and is empty when the answer is true.
bool HostIntact(char* detail, int capacity) {
  static const char* const names[kObjects] = {"driver context", "server host",   "properties",
                                              "driver log",     "watchdog host", "settings"};
  Text text;
  const void* const* objects = ObjectAddresses(*g_block);
  for (int i = 0; i < kObjects; ++i) {
    if (TableOf(objects[i]) != g_tables[i]) {
      text.Add(names[i])
          .Add(" table pointer is ")
          .AddHex(reinterpret_cast<uintptr_t>(TableOf(objects[i])))
          .Add("; ");
    }
  }
  const uint64_t* guards[] = {g_block->guard0, g_block->guard1, g_block->guard2, g_block->guard3,
                              g_block->guard4, g_block->guard5, g_block->guard6};
  for (int g = 0; g < static_cast<int>(sizeof guards / sizeof guards[0]); ++g) {
    for (int i = 0; i < kGuardWords; ++i) {
      if (guards[g][i] != kGuard) {
        // Stops at the first bad word of a group, so a group is named once however many of its
        // words changed.
        text.Add("guard ").Add(static_cast<uint64_t>(g)).Add(" overwritten; ");
        break;
      }
    }
  }
  if (g_lost != 0) {
    text.Add("call record full; ");
  }
  CopyText(detail, static_cast<size_t>(capacity), text.Get());
  return text.Empty();
}

void ClearCalls() {
  Lock();
  // Only the count is reset. Old entries keep their bytes until Record zeroes them on reuse, and
  // g_lost is left as it is.
  g_callCount = 0;
  Unlock();
}

int CallCount() {
  Lock();
  const int count = g_callCount;
  Unlock();
  return count;
}

// Callers keep index below CallCount. The entry is read without taking the lock.
const HostCall& CallAt(int index) { return g_calls[index]; }

// Counts every match, even past capacity, so a result above capacity tells the caller that some
// were not stored. For example, capacity 1 with three matches stores the first and returns 3.
int CallsOf(CallKind kind, const HostCall** out, int capacity) {
  int found = 0;
  const int count = CallCount();
  for (int i = 0; i < count; ++i) {
    if (g_calls[i].kind != kind) {
      continue;
    }
    if (found < capacity) {
      out[found] = &g_calls[i];
    }
    ++found;
  }
  return found;
}

const vr::PoseRecord& LastPose(uint32_t objectId) {
  return g_lastPose[objectId == 1 || objectId == 2 ? objectId : 0];
}

uint32_t WakeUps() { return __atomic_load_n(&g_wakeUps, __ATOMIC_ACQUIRE); }
void* WakeUpEvent() { return g_wakeUpEvent; }

// The context argument is not used. The runtime call's kind, hand and strength are stored in
// number, tag and value.
void ObserveRuntimeCall(void*, const QiroStandinCall* observed) {
  HostCall* call = Record(CallKind::kRuntime);
  call->number = static_cast<uint32_t>(observed->kind);
  call->tag = static_cast<uint32_t>(observed->hand);
  call->value = static_cast<uint64_t>(observed->strength);
  Unlock();
}

}  // namespace msabi
