// The first life: everything through genuine virtual calls compiled by this
// program's compiler, as the VR runtime makes them.
#include "by_value.h"
#include "freestanding.h"
#include "host_objects.h"
#include "records.h"
#include "report.h"
#include "session.h"
#include "win32.h"

namespace msabi {
namespace {

// One expected host or runtime call of a start or an end, in order.
struct Step {
  CallKind kind;
  uint32_t number;   // device class; runtime call kind
  const char* text;  // interface version, serial number, log line
};

// Init's exact sequence of host and runtime calls, which CheckSteps compares entry by entry. The
// four interface requests and the log line come first, then the listener and open calls, the two
// announcements with device class 2, and ten game-begin calls.
const Step kProviderInitSteps[] = {
    {CallKind::kGetInterface, 0, "IVRServerDriverHost_004"},
    {CallKind::kGetInterface, 0, "IVRSettings_002"},
    {CallKind::kGetInterface, 0, "IVRProperties_001"},
    {CallKind::kGetInterface, 0, "IVRDriverLog_001"},
    {CallKind::kLog, 0,
     ">>>>>>>>>>>>>>>>>>>>>>>>IServerTrackedDeviceProvider Init<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n"},
    {CallKind::kRuntime, kQiroCallSetEventListener, nullptr},
    {CallKind::kRuntime, kQiroCallOpen, nullptr},
    {CallKind::kAnnounce, 2, "QIRO_Tracking_controller_Left"},
    {CallKind::kAnnounce, 2, "QIRO_Tracking_controller_Right"},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
    {CallKind::kRuntime, kQiroCallGameBegin, nullptr},
};

// The watchdog asks for only these three interfaces, in this order.
const Step kWatchdogInitSteps[] = {
    {CallKind::kGetInterface, 0, "IVRWatchdogHost_001"},
    {CallKind::kGetInterface, 0, "IVRSettings_002"},
    {CallKind::kGetInterface, 0, "IVRDriverLog_001"},
};

// Used twice: once after provider->Cleanup and again after UnloadDriver. Both times it expects the
// log line, ten game-over calls and the close.
const Step kCleanupSteps[] = {
    {CallKind::kLog, 0, "===================Cleanup======================\n"},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallGameOver, nullptr},
    {CallKind::kRuntime, kQiroCallClose, nullptr},
};

// InterfaceVersions must return these nine in this order, followed by a null entry.
const char* const kInterfaceVersions[] = {
    "IVRSettings_002",
    "ITrackedDeviceServerDriver_005",
    "IVRDisplayComponent_002",
    "IVRDriverDirectModeComponent_002",
    "IVRControllerComponent_001",
    "IVRCameraComponent_002",
    "IServerTrackedDeviceProvider_004",
    "IVRWatchdogProvider_001",
    "IVRVirtualDisplay_001",
};
constexpr int kInterfaceVersionCount =
    static_cast<int>(sizeof kInterfaceVersions / sizeof kInterfaceVersions[0]);

// The properties each controller writes on activation, in order.
struct PropertyCase {
  int32_t property;
  uint32_t tag;
  uint32_t size;
  const char* text;  // null: a number
  uint64_t value;
};

// Each row gives property, type tag, value size, then either text or a number. Text sizes count
// the terminating zero: "QIROVR" has size 7 and "QIRO_Tracking_controller_Left" has size 30.
const PropertyCase kLeftProperties[] = {
    {1002, 5, 30, "QIRO_Tracking_controller_Left", 0},
    {1001, 5, 7, "QIROVR", 0},
    {1003, 5, 23, "vr_controller_vive_1_5", 0},
    {3000, 5, 30, "QIRO_Tracking_controller_Left", 0},
    {1005, 5, 11, "Controller", 0},
    {3002, 2, 4, nullptr, 1},
    {3003, 2, 4, nullptr, 3},
    {1037, 5, 37, "{qiro}/input/controller_profile.json", 0},
    {3001, 3, 8, nullptr, 0x300000007ull},
};

const PropertyCase kRightProperties[] = {
    {1002, 5, 31, "QIRO_Tracking_controller_Right", 0},
    {1001, 5, 7, "QIROVR", 0},
    {1003, 5, 23, "vr_controller_vive_1_5", 0},
    {3000, 5, 31, "QIRO_Tracking_controller_Right", 0},
    {1005, 5, 11, "Controller", 0},
    {3002, 2, 4, nullptr, 1},
    {3003, 2, 4, nullptr, 3},
    {1037, 5, 37, "{qiro}/input/controller_profile.json", 0},
    {3001, 3, 8, nullptr, 0x300000007ull},
};

// Pulse lengths and the strengths the stand-in must see (50 + d/40, at most
// 100).
struct HapticCase {
  int hand;  // 0 left, 1 right
  uint16_t duration;
  int32_t strength;
};

// Traced through 50 + d/40, capped at 100: 0 gives 50, 400 gives 60, 40 gives 51 after integer
// division, 2000 gives exactly 100, and 65535 would give 1688 and is capped.
const HapticCase kHapticCases[] = {
    {0, 0, 50}, {0, 400, 60}, {1, 40, 51}, {1, 2000, 100}, {1, 65535, 100},
};

// The element count of an array, taken from its type at compile time and returned as int.
template <typename Entry, size_t N>
constexpr int CountOf(const Entry (&)[N]) {
  return static_cast<int>(N);
}

// Compares the whole recorded call list with steps. The totals must match, and only the first
// differing call within the shared prefix is reported. For example, 11 calls against 12 steps
// reports the count and then checks those 11.
bool CheckSteps(const Step* steps, int count, const char* what) {
  Text detail;
  const int total = CallCount();
  bool ok = total == count;
  if (!ok) {
    detail.Add(static_cast<uint64_t>(total))
        .Add(" calls, want ")
        .Add(static_cast<uint64_t>(count))
        .Add("; ");
  }
  for (int i = 0; i < total && i < count; ++i) {
    const HostCall& call = CallAt(i);
    const Step& want = steps[i];
    // number is compared for every step, so a step with 0 requires a recorded 0. That holds for
    // interface requests and log lines because their entries start zeroed.
    bool same = call.kind == want.kind && call.number == want.number;
    if (same && want.text != nullptr) {
      same = SameText(call.text, want.text);
    }
    if (!same) {
      detail.Add("call ")
          .Add(static_cast<uint64_t>(i))
          .Add(" is kind ")
          .Add(static_cast<uint64_t>(call.kind))
          .Add(" ")
          .Add(static_cast<uint64_t>(call.number))
          .Add(" \"")
          .Add(call.text)
          .Add("\", want kind ")
          .Add(static_cast<uint64_t>(want.kind))
          .Add(" ")
          .Add(static_cast<uint64_t>(want.number))
          .Add(" \"")
          .Add(want.text)
          .Add("\"");
      ok = false;
      break;
    }
  }
  return Check(ok, what, detail.Get());
}

bool CheckActivation(uint32_t objectId, const PropertyCase* cases, int count, const char* what) {
  Text detail;
  const int total = CallCount();
  // Activation must record exactly one ContainerOf followed by one write per table row: 9 rows
  // means 10 calls.
  bool ok = total == count + 1;
  if (!ok) {
    detail.Add(static_cast<uint64_t>(total))
        .Add(" calls, want ")
        .Add(static_cast<uint64_t>(count + 1))
        .Add("; ");
  }
  if (total > 0 && (CallAt(0).kind != CallKind::kContainerOf || CallAt(0).objectId != objectId)) {
    detail.Add("first call is not ContainerOf(").Add(static_cast<uint64_t>(objectId)).Add("); ");
    ok = false;
  }
  for (int i = 0; i < count && i + 1 < total; ++i) {
    const HostCall& call = CallAt(i + 1);
    const PropertyCase& want = cases[i];
    bool same = call.kind == CallKind::kWriteProperty &&
                call.number == static_cast<uint32_t>(want.property) && call.tag == want.tag &&
                call.objectId == want.size && call.container == (kContainerBase | objectId);
    if (same) {
      // Text rows compare the copied text, and number rows compare the decoded value.
      same = want.text != nullptr ? SameText(call.text, want.text) : call.value == want.value;
    }
    if (!same) {
      detail.Add("write ")
          .Add(static_cast<uint64_t>(i))
          .Add(" is property ")
          .Add(static_cast<uint64_t>(call.number))
          .Add(" tag ")
          .Add(static_cast<uint64_t>(call.tag))
          .Add(" size ")
          .Add(static_cast<uint64_t>(call.objectId))
          .Add(" container ")
          .AddHex(call.container)
          .Add(" \"")
          .Add(call.text)
          .Add("\" ")
          .AddHex(call.value)
          .Add(", want property ")
          .Add(static_cast<uint64_t>(want.property));
      ok = false;
      break;
    }
  }
  return Check(ok, what, detail.Get());
}

// Injects a key-down and a key-up of the same virtual key. True only if the system accepted both
// events.
bool PressY() {
  win32::Input inputs[2];
  memset(inputs, 0, sizeof inputs);
  inputs[0].type = win32::kInputKeyboard;
  inputs[0].keyboard.virtualKey = 0x59;
  inputs[1].type = win32::kInputKeyboard;
  inputs[1].keyboard.virtualKey = 0x59;
  inputs[1].keyboard.flags = win32::kKeyEventKeyUp;
  return SendInput(2, inputs, sizeof(win32::Input)) == 2;
}

// The host's view of the driver during the life.
struct Devices {
  // Index 0 is left and 1 is right, with object id hand + 1. The entries are filled from the
  // announcements and from FindComponent.
  vr::ITrackedDeviceServerDriver* device[2];
  vr::IVRControllerComponent* component[2];
};

const char* const kHandName[2] = {"left", "right"};

// Every way of reading both records of both controllers; stops the run on a
// broken record.
void ReadRecords(const Devices& devices, const vr::PoseRecord* poses,
                 const vr::InputStateRecord* inputs, const char* when) {
  for (int hand = 0; hand < 2; ++hand) {
    vr::ITrackedDeviceServerDriver* device = devices.device[hand];
    vr::IVRControllerComponent* component = devices.component[hand];
    Text what;
    bool ok = true;
    what.Add("CurrentPose by value into a guarded buffer, ")
        .Add(kHandName[hand])
        .Add(", ")
        .Add(when);
    // The guarded read runs first, and a failure stops the run before any other read of that
    // record is tried.
    ok = PoseIntoGuardedBuffer(device, poses[hand], what.Get()) && ok;
    if (!ok) {
      StopAfterBrokenRecord();
    }
    what.Clear();
    what.Add("CurrentPose by value into a stack local, ").Add(kHandName[hand]).Add(", ").Add(when);
    // The later reads all run and report on their own. ok accumulates their results, so a failure
    // among them stops the run only after CheckHostAfter has reported.
    ok = PoseIntoStackLocal(device, poses[hand], what.Get()) && ok;
    what.Clear();
    what.Add("CurrentPose by value into a misaligned packed member, ")
        .Add(kHandName[hand])
        .Add(", ")
        .Add(when);
    ok = PoseIntoPackedMember(device, poses[hand], what.Get()) && ok;
    what.Clear();
    what.Add("CurrentInputState by value into a guarded buffer, ")
        .Add(kHandName[hand])
        .Add(", ")
        .Add(when);
    ok = InputIntoGuardedBuffer(component, inputs[hand], what.Get()) && ok;
    what.Clear();
    what.Add("CurrentInputState by value into a stack local, ")
        .Add(kHandName[hand])
        .Add(", ")
        .Add(when);
    ok = InputIntoStackLocal(component, inputs[hand], what.Get()) && ok;
    what.Clear();
    what.Add("CurrentInputState by value into a misaligned packed member, ")
        .Add(kHandName[hand])
        .Add(", ")
        .Add(when);
    ok = InputIntoPackedMember(component, inputs[hand], what.Get()) && ok;
    what.Clear();
    what.Add("both records by value on a second thread, ").Add(kHandName[hand]).Add(", ").Add(when);
    ok = BothOnSecondThread(device, component, poses[hand], inputs[hand], what.Get()) && ok;
    what.Clear();
    what.Add("record reads, ").Add(kHandName[hand]).Add(", ").Add(when);
    ok = CheckHostAfter(what.Get()) && ok;
    if (!ok) {
      StopAfterBrokenRecord();
    }
  }
}

}  // namespace

bool LifeThroughVirtualCalls() {
  Section("life 1: load");
  Driver driver;
  if (!LoadDriver(driver)) {
    return false;
  }

  Section("life 1: HmdDriverFactory");
  int32_t code = 0;
  auto* provider = static_cast<vr::IServerTrackedDeviceProvider*>(
      driver.factory(vr::kServerTrackedDeviceProviderVersion, &code));
  auto* watchdog =
      static_cast<vr::IVRWatchdogProvider*>(driver.factory(vr::kWatchdogProviderVersion, &code));
  Check(provider != nullptr, "the factory gives the tracked device provider");
  Check(watchdog != nullptr, "the factory gives the watchdog provider");
  Check(static_cast<void*>(provider) != static_cast<void*>(watchdog),
        "the two providers are different objects");
  // Reset so that the code checked below comes from the refusing call alone.
  code = 0;
  void* refused = driver.factory("IServerTrackedDeviceProvider_003", &code);
  Check(refused == nullptr, "the factory refuses another version");
  CheckEqual(static_cast<uint32_t>(code), 105, "the refusal's return code is 105");
  CheckHostAfter("HmdDriverFactory");
  // The life ends only here, after the refusal and the host checks have been reported.
  if (provider == nullptr || watchdog == nullptr) {
    return false;
  }

  Section("life 1: Init");
  // Calls are cleared right before Init, so CheckSteps sees only what Init did.
  ClearCalls();
  const int32_t initResult = provider->Init(HostContext());
  CheckEqual(static_cast<uint32_t>(initResult), 0, "Init with every host interface answers 0");
  CheckSteps(kProviderInitSteps, CountOf(kProviderInitSteps),
             "Init asks for the interfaces, logs, opens the link, announces both controllers, says "
             "game begin");
  const HostCall* announced[2] = {nullptr, nullptr};
  const int announcements = CallsOf(CallKind::kAnnounce, announced, 2);
  CheckHostAfter("Init");
  // The announced device pointers are the host's only handle on the controllers. Without two
  // distinct ones, the life cannot go on.
  if (!Check(announcements == 2 && announced[0]->device != nullptr &&
                 announced[1]->device != nullptr && announced[0]->device != announced[1]->device,
             "two distinct devices are announced")) {
    return false;
  }
  Devices devices;
  for (int hand = 0; hand < 2; ++hand) {
    // announced[0] becomes left and announced[1] right, in announcement order, matching the
    // left-then-right serials in kProviderInitSteps.
    devices.device[hand] =
        static_cast<vr::ITrackedDeviceServerDriver*>(const_cast<void*>(announced[hand]->device));
  }

  const char* const* versions = provider->InterfaceVersions();
  bool versionsOk = versions != nullptr;
  for (int i = 0; versionsOk && i < kInterfaceVersionCount; ++i) {
    versionsOk = SameText(versions[i], kInterfaceVersions[i]);
  }
  // versions[9] is read only when versionsOk is true, because && stops at the first false operand.
  Check(versionsOk && versions[kInterfaceVersionCount] == nullptr,
        "InterfaceVersions lists the nine versions, then null");
  provider->Reserved3();
  Check(!provider->Reserved4(), "the provider's reserved slot 4 answers false");
  provider->Reserved5();
  provider->Reserved6();
  CheckHostAfter("the provider's other slots");

  Section("life 1: activation");
  const PropertyCase* propertyCases[2] = {kLeftProperties, kRightProperties};
  const int propertyCounts[2] = {CountOf(kLeftProperties), CountOf(kRightProperties)};
  for (int hand = 0; hand < 2; ++hand) {
    vr::ITrackedDeviceServerDriver* device = devices.device[hand];
    // Object ids start at 1: left is 1 and right is 2, the only ids PoseChanged stores and
    // LastPose answers for.
    const uint32_t objectId = static_cast<uint32_t>(hand + 1);
    ClearCalls();
    Text what;
    what.Add("OnActivate(")
        .Add(static_cast<uint64_t>(objectId))
        .Add(") answers 0, ")
        .Add(kHandName[hand]);
    CheckEqual(static_cast<uint32_t>(device->OnActivate(objectId)), 0, what.Get());
    what.Clear();
    what.Add("activation asks for the container and writes each property of the table, ")
        .Add(kHandName[hand]);
    CheckActivation(objectId, propertyCases[hand], propertyCounts[hand], what.Get());

    void* component = device->FindComponent(vr::kControllerComponentVersion);
    devices.component[hand] = static_cast<vr::IVRControllerComponent*>(component);
    what.Clear();
    what.Add("FindComponent gives the controller component, ").Add(kHandName[hand]);
    Check(component != nullptr, what.Get());
    what.Clear();
    what.Add("FindComponent refuses another version, ").Add(kHandName[hand]);
    Check(device->FindComponent("IVRControllerComponent_002") == nullptr, what.Get());

    // Seven 'x' bytes and a zero. The check needs byte 0 to become the terminator and byte 1 to
    // keep its 'x', so an empty answer that wrote nothing further passes.
    char response[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
    device->HandleDebugRequest("status", response, sizeof response);
    what.Clear();
    what.Add("HandleDebugRequest answers an empty text, ").Add(kHandName[hand]);
    Check(response[0] == '\0' && response[1] == 'x', what.Get());
    device->Reserved2();
    what.Clear();
    what.Add("activation, ").Add(kHandName[hand]);
    CheckHostAfter(what.Get());
    // The failed lookup has already been reported. The life stops only here, after the host check
    // has run.
    if (component == nullptr) {
      return false;
    }
  }

  Section("life 1: records by value before any frame");
  {
    // Before any frame, each pose must be the resting pose and each input state all zero.
    const vr::PoseRecord resting[2] = {RestingPose(), RestingPose()};
    vr::InputStateRecord empty[2];
    memset(empty, 0, sizeof empty);
    ReadRecords(devices, resting, empty, "before any frame");
  }

  for (int index = 0; index < kFrameCases; ++index) {
    const FrameCase& frame = FrameCaseAt(index);
    Section(frame.name);
    ClearCalls();
    Text what;
    what.Add("the stand-in delivers ").Add(frame.name);
    // A delivered frame answers 0. The driver's callbacks happen inside the push, so the recorded
    // calls are complete once it returns.
    if (!Check(driver.pushFrame(&frame.frame) == 0, what.Get())) {
      return false;
    }
    what.Clear();
    what.Add("the host's events for ").Add(frame.name);
    CheckCalls(frame.calls, frame.callCount, what.Get());
    for (int hand = 0; hand < 2; ++hand) {
      Text detail;
      what.Clear();
      what.Add("PoseChanged carries the pose, ").Add(kHandName[hand]).Add(", ").Add(frame.name);
      // LastPose holds the pose the driver passed to PoseChanged during this push, compared with
      // the frame's expected pose for that hand.
      Check(SamePose(LastPose(static_cast<uint32_t>(hand + 1)), frame.pose[hand], detail),
            what.Get(), detail.Get());
    }
    ReadRecords(devices, frame.pose, frame.inputState, frame.name);
  }

  Section("life 1: haptics");
  for (const HapticCase& c : kHapticCases) {
    ClearCalls();
    // The runtime must see exactly one haptic call, with hand + 1 as its hand and the table's
    // strength.
    const bool answered = devices.component[c.hand]->PulseHaptics(0, c.duration);
    const HostCall* pulse = nullptr;
    // Only the first runtime call is stored, but the count covers all of them, so two calls fail
    // the check.
    const int pulses = CallsOf(CallKind::kRuntime, &pulse, 1);
    Text what, detail;
    what.Add("a pulse of ")
        .Add(static_cast<uint64_t>(c.duration))
        .Add(" us, ")
        .Add(kHandName[c.hand])
        .Add(", reaches the runtime with strength ")
        .Add(static_cast<uint64_t>(c.strength));
    const bool ok = answered && pulses == 1 && pulse->number == kQiroCallHapticPulse &&
                    pulse->tag == static_cast<uint32_t>(c.hand + 1) &&
                    pulse->value == static_cast<uint64_t>(c.strength);
    // pulse is dereferenced only when exactly one call was recorded.
    if (!ok && pulses == 1) {
      detail.Add("answer ")
          .Add(static_cast<uint64_t>(answered))
          .Add(", hand ")
          .Add(static_cast<uint64_t>(pulse->tag))
          .Add(", strength ")
          .AddSigned(static_cast<int64_t>(pulse->value));
    } else if (!ok) {
      detail.Add(static_cast<uint64_t>(pulses)).Add(" runtime calls");
    }
    Check(ok, what.Get(), detail.Get());
  }
  CheckHostAfter("haptics");

  Section("life 1: watchdog");
  ClearCalls();
  GetAsyncKeyState(0x59);  // forget a press from before: the bit is shared
  CheckEqual(static_cast<uint32_t>(watchdog->Init(HostContext())), 0,
             "the watchdog's Init answers 0");
  CheckSteps(kWatchdogInitSteps, CountOf(kWatchdogInitSteps),
             "the watchdog asks for its interfaces");
  // Taken before the press, so only the change in the count is judged, not its absolute value.
  const uint32_t before = WakeUps();
  Check(PressY(), "a Y press is injected");
  // A limit only so that a missing wake-up fails the check instead of the run.
  const bool woken = WaitForSingleObject(WakeUpEvent(), 120000) == win32::kWaitObject0;
  Check(woken && WakeUps() > before, "the Y press wakes the host");
  watchdog->Cleanup();
  // Measured after Cleanup, so a second wake-up arriving before Cleanup returns also fails this
  // check.
  CheckEqual(WakeUps() - before, 1, "one press, one wake-up, by the watchdog's Cleanup");
  GetAsyncKeyState(0x59);  // leave no press behind for the next poller
  CheckHostAfter("the watchdog");

  Section("life 1: Cleanup and unload");
  for (int hand = 0; hand < 2; ++hand) {
    // Both controllers are deactivated before the provider's Cleanup. Their calls are cleared away
    // and not checked.
    devices.device[hand]->OnDeactivate();
  }
  ClearCalls();
  provider->Cleanup();
  CheckSteps(kCleanupSteps, CountOf(kCleanupSteps),
             "Cleanup logs, says game over and closes the link");
  // After Cleanup the link is closed, so pushing the first frame again must answer non-zero.
  Check(driver.pushFrame(&FrameCaseAt(0).frame) != 0, "no frame is delivered after Cleanup");
  CheckHostAfter("Cleanup");
  ClearCalls();
  UnloadDriver(driver);
  // The same step table again: unloading runs the whole cleanup sequence a second time.
  CheckSteps(kCleanupSteps, CountOf(kCleanupSteps), "unload runs the cleanup steps once more");
  return true;
}

}  // namespace msabi
