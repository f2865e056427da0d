// The second life: every slot of every driver table called through the
// register probe, with garbage above each narrow argument, checking what
// compiled callers never look at: callee-saved registers, the stack pointer,
// the direction flag, MXCSR and the x87 control word after each call, and the
// record's address in RAX after each by-value slot.
#include "by_value.h"
#include "freestanding.h"
#include "host_objects.h"
#include "probe.h"
#include "records.h"
#include "report.h"
#include "session.h"
#include "win32.h"

namespace msabi {
namespace {

ProbeCall g_call;
uint64_t g_serial = 0;

// A different pattern for every register of every call (splitmix64), so that
// a value left over from an earlier call never passes for a kept one.
uint64_t Pattern() {
  // Adding to the shared counter before mixing gives each call a new input, so no two registers in
  // the run are seeded from the same value.
  uint64_t z = (g_serial += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The order matches g_call.keep and g_call.after, so index i in the check loop below names the
// right register.
const char* const kKeepNames[8] = {"RBX", "RBP", "RDI", "RSI", "R12", "R13", "R14", "R15"};

// Reads the object's first pointer-sized field as the address of its table of function pointers
// and returns entry `slot`; `object` must point at such an object, and the slot number is not
// bounds-checked.
const void* SlotOf(const void* object, int slot) {
  const void* const* table = *static_cast<const void* const* const*>(object);
  return table[slot];
}

// Turns an address into the raw 64-bit value the probe loads into an argument register.
uint64_t Bits(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Calls `target` with exactly these argument registers; one check for what
// the call must keep (and the host's objects); the call's RAX.
uint64_t Probe(const char* what, const void* target, uint64_t rcx,
               uint64_t rdx = 0x1111111111111111ull, uint64_t r8 = 0x2222222222222222ull,
               uint64_t r9 = 0x3333333333333333ull) {
  // Zeroing clears every after-field left by the previous call, so a field the probe did not write
  // reads as 0 instead of passing as a leftover match.
  memset(&g_call, 0, sizeof g_call);
  g_call.target = target;
  g_call.args[0] = rcx;
  g_call.args[1] = rdx;
  g_call.args[2] = r8;
  g_call.args[3] = r9;
  // Fresh values go into the eight kept general registers and into XMM6-15, stored as twenty
  // 64-bit halves, before each call.
  for (uint64_t& value : g_call.keep) {
    value = Pattern();
  }
  for (uint64_t& value : g_call.keepXmm) {
    value = Pattern();
  }
  msabi_probe(&g_call);

  Text detail;
  // Any difference is reported with its signed size, so a callee that pops one slot too many shows
  // as "RSP moved by 8".
  if (g_call.rspAfter != g_call.rspBefore) {
    detail.Add("RSP moved by ")
        .AddSigned(static_cast<int64_t>(g_call.rspAfter - g_call.rspBefore))
        .Add("; ");
  }
  for (int i = 0; i < 8; ++i) {
    if (g_call.after[i] != g_call.keep[i]) {
      detail.Add(kKeepNames[i]).Add(" is ").AddHex(g_call.after[i]).Add("; ");
    }
  }
  // Each XMM register takes two consecutive 64-bit entries starting at 2*i, and i = 0 is XMM6,
  // hence the 6 + i in the message.
  for (int i = 0; i < 10; ++i) {
    if (g_call.afterXmm[2 * i] != g_call.keepXmm[2 * i] ||
        g_call.afterXmm[2 * i + 1] != g_call.keepXmm[2 * i + 1]) {
      detail.Add("XMM").Add(static_cast<uint64_t>(6 + i)).Add(" changed; ");
    }
  }
  // Bit 10 of RFLAGS is the direction flag; only a set flag is reported, since the callee must
  // return with it clear.
  if ((g_call.flagsAfter & 0x400) != 0) {
    detail.Add("direction flag left set; ");
  }
  if (g_call.mxcsrAfter != g_call.mxcsrBefore) {
    detail.Add("MXCSR ")
        .AddHex(g_call.mxcsrBefore)
        .Add(" became ")
        .AddHex(g_call.mxcsrAfter)
        .Add("; ");
  }
  if (g_call.fpuControlAfter != g_call.fpuControlBefore) {
    detail.Add("x87 control word changed; ");
  }
  char damage[256];
  // HostIntact writes a description into `damage` when the host's objects were altered; it becomes
  // the last part of the detail.
  if (!HostIntact(damage, sizeof damage)) {
    detail.Add("host objects: ").Add(damage);
  }
  Text line;
  line.Add(what).Add(
      ": keeps RSP, RBX RBP RDI RSI R12-R15, XMM6-15, DF, MXCSR, x87 CW; host intact");
  // One check covers every condition of the call; the detail lists each broken one, separated by
  // "; ", and is empty when the check passes.
  Check(detail.Empty(), line.Get(), detail.Get());
  // RAX is returned even when the check failed, so callers can still test the answer itself.
  return g_call.rax;
}

// Garbage for the bits above a narrow argument.
constexpr uint64_t kAbove32 = 0xA5A5A5A500000000ull;
// kAbove32 leaves the low 32 bits zero and kAbove16 the low 16 bits, so OR-ing in a narrow value
// keeps the garbage above it.
constexpr uint64_t kAbove16 = 0xC3C3C3C3C3C30000ull;

const char* const kHandName[2] = {"left", "right"};

struct NarrowPulseCase {
  uint64_t axisRegister;      // RDX: axis 0 with garbage above 32 bits
  uint64_t durationRegister;  // R8: duration with garbage above 16 bits
  int32_t strength;           // what the runtime must see: from the low 16 bits only
};

// The second case sets every bit above the narrow values. For example, R8 = 0xFFFFFFFFFFFF0028 has
// low 16 bits 40, and the runtime must see strength 51 from the table.
const NarrowPulseCase kPulseCases[] = {
    {kAbove32 | 0, kAbove16 | 400, 60},
    {0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFF0000ull | 40, 51},
};

// Reads both by-value records of one hand through the probe into guarded buffers, then checks RAX,
// contents and guards. Any failure ends the process through StopAfterBrokenRecord.
void CheckRecordReads(vr::ITrackedDeviceServerDriver* device, vr::IVRControllerComponent* component,
                      const vr::PoseRecord& wantPose, const vr::InputStateRecord& wantInput,
                      const char* hand, const char* when) {
  Text what, detail;
  what.Add("CurrentPose (device slot 5), ").Add(hand).Add(", ").Add(when);
  void* poseBuffer = PrepareGuardedPose();
  // By-value return: RCX carries the object, RDX the caller's record buffer, and the callee must
  // hand that buffer's address back in RAX.
  const uint64_t poseRax = Probe(what.Get(), SlotOf(device, 5), Bits(device), Bits(poseBuffer));
  void* inputBuffer = PrepareGuardedInput();
  what.Clear();
  what.Add("CurrentInputState (component slot 0), ").Add(hand).Add(", ").Add(when);
  const uint64_t inputRax =
      Probe(what.Get(), SlotOf(component, 0), Bits(component), Bits(inputBuffer));

  what.Clear();
  what.Add("CurrentPose returns the record's address in RAX, ").Add(hand).Add(", ").Add(when);
  bool ok = CheckEqual(poseRax, Bits(poseBuffer), what.Get());
  what.Clear();
  what.Add("CurrentInputState returns the record's address in RAX, ").Add(hand).Add(", ").Add(when);
  // The new check comes first in `&& ok`, so it still runs and is reported after an earlier
  // failure.
  ok = CheckEqual(inputRax, Bits(inputBuffer), what.Get()) && ok;
  what.Clear();
  what.Add("the records filled through the probe, ").Add(hand).Add(", ").Add(when);
  bool same = SamePose(GuardedPose(), wantPose, detail);
  // Both comparisons add their differences to the same detail, and the input comparison runs even
  // if the pose differs.
  same = SameInputState(GuardedInput(), wantInput, detail) && same;
  ok = Check(same, what.Get(), detail.Get()) && ok;
  what.Clear();
  what.Add("nothing beside the records changed, ").Add(hand).Add(", ").Add(when);
  ok = GuardsWhole(what.Get()) && ok;
  // A record slot that misreturned or wrote beside its record stops the run here with status 3.
  if (!ok) {
    StopAfterBrokenRecord();
  }
}

}  // namespace

// Returns false only when this life cannot go on: the load failed, or a provider, an announced
// device or a component is missing. Failed checks alone are left to the report.
bool LifeThroughProbe() {
  Section("life 2: load");
  Driver driver;
  if (!LoadDriver(driver)) {
    return false;
  }
  ClearCalls();

  Section("life 2: HmdDriverFactory through the probe");
  const void* factory = reinterpret_cast<const void*>(driver.factory);
  int32_t code = 0;
  const char* providerName = vr::kServerTrackedDeviceProviderVersion;
  const char* watchdogName = vr::kWatchdogProviderVersion;
  const char* refusedName = "IVRWatchdogProvider_002";
  void* provider = reinterpret_cast<void*>(
      Probe("HmdDriverFactory(tracked device provider)", factory, Bits(providerName), Bits(&code)));
  void* watchdog = reinterpret_cast<void*>(
      Probe("HmdDriverFactory(watchdog provider)", factory, Bits(watchdogName), Bits(&code)));
  // Reset so that 105 can only come from the refused call.
  code = 0;
  const uint64_t refused =
      Probe("HmdDriverFactory(a refused version)", factory, Bits(refusedName), Bits(&code));
  Check(provider != nullptr && watchdog != nullptr, "both providers come back in RAX");
  Check(refused == 0 && code == 105, "the refused version gives null and code 105");
  if (provider == nullptr || watchdog == nullptr) {
    return false;
  }

  Section("life 2: provider slots through the probe");
  ClearCalls();
  const uint64_t initResult =
      Probe("provider Init (slot 0)", SlotOf(provider, 0), Bits(provider), Bits(HostContext()));
  // Only EAX is compared, so whatever the callee leaves in the upper half of RAX does not fail the
  // check.
  CheckEqual(static_cast<uint32_t>(initResult), 0, "Init answers 0 in EAX");
  const HostCall* announced[2] = {nullptr, nullptr};
  if (!Check(CallsOf(CallKind::kAnnounce, announced, 2) == 2, "Init announces two devices")) {
    return false;
  }
  const uint64_t versions =
      Probe("provider InterfaceVersions (slot 2)", SlotOf(provider, 2), Bits(provider));
  // The answer is read as an array of strings whose first entry must be "IVRSettings_002"; the
  // nonzero test comes first, so a null answer is never dereferenced.
  Check(versions != 0 &&
            SameText(reinterpret_cast<const char* const*>(versions)[0], "IVRSettings_002"),
        "InterfaceVersions comes back in RAX");
  Probe("provider Reserved3 (slot 3)", SlotOf(provider, 3), Bits(provider));
  const uint64_t reserved4 =
      Probe("provider Reserved4 (slot 4)", SlotOf(provider, 4), Bits(provider));
  // A bool answer is read from AL only.
  Check(static_cast<uint8_t>(reserved4) == 0, "Reserved4 answers false in AL");
  Probe("provider Reserved5 (slot 5)", SlotOf(provider, 5), Bits(provider));
  Probe("provider Reserved6 (slot 6)", SlotOf(provider, 6), Bits(provider));

  Section("life 2: device and component slots through the probe");
  // Taken before the record of calls is cleared and reused.
  vr::ITrackedDeviceServerDriver* devices[2];
  for (int hand = 0; hand < 2; ++hand) {
    devices[hand] =
        static_cast<vr::ITrackedDeviceServerDriver*>(const_cast<void*>(announced[hand]->device));
  }
  vr::IVRControllerComponent* components[2] = {nullptr, nullptr};
  for (int hand = 0; hand < 2; ++hand) {
    void* device = devices[hand];
    // Ids 1 and 2 go with garbage above 32 bits. For the right hand RDX is 0xA5A5A5A500000002, and
    // the host must record id 2 and container kContainerBase | 2.
    const uint32_t objectId = static_cast<uint32_t>(hand + 1);
    Text what;

    ClearCalls();
    what.Add("OnActivate (device slot 0), ").Add(kHandName[hand]);
    const uint64_t activated =
        Probe(what.Get(), SlotOf(device, 0), Bits(device), kAbove32 | objectId);
    const HostCall* container = nullptr;
    const HostCall* firstWrite = nullptr;
    // Only the first recorded call of each kind is fetched.
    CallsOf(CallKind::kContainerOf, &container, 1);
    CallsOf(CallKind::kWriteProperty, &firstWrite, 1);
    what.Clear();
    what.Add("OnActivate uses only the low 32 bits of the object id, ").Add(kHandName[hand]);
    Check(static_cast<uint32_t>(activated) == 0 && container != nullptr &&
              container->objectId == objectId && firstWrite != nullptr &&
              firstWrite->container == (kContainerBase | objectId),
          what.Get());

    static const char* const kGood = "IVRControllerComponent_001";
    static const char* const kBad = "IVRControllerComponent_002";
    what.Clear();
    what.Add("FindComponent (device slot 3), ").Add(kHandName[hand]);
    components[hand] = reinterpret_cast<vr::IVRControllerComponent*>(
        Probe(what.Get(), SlotOf(device, 3), Bits(device), Bits(kGood)));
    what.Clear();
    what.Add("FindComponent of another version (device slot 3), ").Add(kHandName[hand]);
    // Another version of the name must give null in RAX.
    const uint64_t none = Probe(what.Get(), SlotOf(device, 3), Bits(device), Bits(kBad));
    what.Clear();
    what.Add("FindComponent answers in RAX, ").Add(kHandName[hand]);
    Check(components[hand] != nullptr && none == 0, what.Get());
    if (components[hand] == nullptr) {
      return false;
    }

    static const char* const kRequest = "status";
    // The response starts as "xxx" so writes show. Size 0 must leave index 0 as 'x', and size 1
    // must write only a terminator at index 0, leaving index 1 as 'x'.
    char response[4] = {'x', 'x', 'x', 0};
    what.Clear();
    what.Add("HandleDebugRequest, size 0 with garbage above (device slot 4), ")
        .Add(kHandName[hand]);
    // R9 carries size 0 in its low 32 bits under kAbove32. A callee reading all 64 bits sees a
    // huge size and writes into `response`.
    Probe(what.Get(), SlotOf(device, 4), Bits(device), Bits(kRequest), Bits(response),
          kAbove32 | 0);
    const bool untouched = response[0] == 'x';
    what.Clear();
    what.Add("HandleDebugRequest, size 1 with garbage above (device slot 4), ")
        .Add(kHandName[hand]);
    Probe(what.Get(), SlotOf(device, 4), Bits(device), Bits(kRequest), Bits(response),
          kAbove32 | 1);
    what.Clear();
    what.Add("HandleDebugRequest uses only the low 32 bits of the size, ").Add(kHandName[hand]);
    Check(untouched && response[0] == '\0' && response[1] == 'x', what.Get());
    what.Clear();
    what.Add("Reserved2 (device slot 2), ").Add(kHandName[hand]);
    Probe(what.Get(), SlotOf(device, 2), Bits(device));
  }
  // Before any frame the input state must be all zeros and the pose RestingPose.
  vr::InputStateRecord empty;
  memset(&empty, 0, sizeof empty);
  for (int hand = 0; hand < 2; ++hand) {
    CheckRecordReads(devices[hand], components[hand], RestingPose(), empty, kHandName[hand],
                     "before any frame");
  }
  const FrameCase& frame = FrameCaseAt(0);
  // A nonzero answer from the runtime's push export ends the life.
  if (!Check(driver.pushFrame(&frame.frame) == 0, "the stand-in delivers frame 1")) {
    return false;
  }
  for (int hand = 0; hand < 2; ++hand) {
    CheckRecordReads(devices[hand], components[hand], frame.pose[hand], frame.inputState[hand],
                     kHandName[hand], "after frame 1");
  }

  for (int hand = 0; hand < 2; ++hand) {
    for (const NarrowPulseCase& c : kPulseCases) {
      ClearCalls();
      void* component = components[hand];
      Text what;
      what.Add("PulseHaptics (component slot 1), ").Add(kHandName[hand]);
      // Axis in RDX and duration in R8 come from the case table, each with garbage above its
      // narrow width.
      const uint64_t answer = Probe(what.Get(), SlotOf(component, 1), Bits(component),
                                    c.axisRegister, c.durationRegister);
      const HostCall* pulse = nullptr;
      const int pulses = CallsOf(CallKind::kRuntime, &pulse, 1);
      Text detail;
      // Exactly one runtime call must result, tagged with the hand's id (1 or 2), with the case's
      // strength as its value and 1 in AL.
      const bool ok = static_cast<uint8_t>(answer) == 1 && pulses == 1 &&
                      pulse->tag == static_cast<uint32_t>(hand + 1) &&
                      pulse->value == static_cast<uint64_t>(c.strength);
      // The detail is built only when a call was recorded, because `pulse` stays null otherwise.
      if (!ok && pulses == 1) {
        detail.Add("AL ")
            .Add(static_cast<uint64_t>(static_cast<uint8_t>(answer)))
            .Add(", hand ")
            .Add(static_cast<uint64_t>(pulse->tag))
            .Add(", strength ")
            .AddSigned(static_cast<int64_t>(pulse->value));
      }
      what.Clear();
      what.Add("PulseHaptics uses only the low 16 bits of the duration (R8 ")
          .AddHex(c.durationRegister)
          .Add(" -> strength ")
          .Add(static_cast<uint64_t>(c.strength))
          .Add("), ")
          .Add(kHandName[hand]);
      Check(ok, what.Get(), detail.Get());
    }
  }

  Section("life 2: watchdog slots through the probe");
  CheckEqual(static_cast<uint32_t>(Probe("watchdog Init (slot 0)", SlotOf(watchdog, 0),
                                         Bits(watchdog), Bits(HostContext()))),
             0, "the watchdog's Init answers 0 in EAX");
  Probe("watchdog Cleanup (slot 1)", SlotOf(watchdog, 1), Bits(watchdog));

  Section("life 2: deactivation, Cleanup and unload through the probe");
  // Both devices are deactivated before the provider's Cleanup.
  for (int hand = 0; hand < 2; ++hand) {
    Text what;
    what.Add("OnDeactivate (device slot 1), ").Add(kHandName[hand]);
    Probe(what.Get(), SlotOf(devices[hand], 1), Bits(devices[hand]));
  }
  // Cleared just before Cleanup, so the runtime calls counted below are Cleanup's own.
  ClearCalls();
  Probe("provider Cleanup (slot 1)", SlotOf(provider, 1), Bits(provider));
  const HostCall* runtimeCalls[11];
  const int count = CallsOf(CallKind::kRuntime, runtimeCalls, 11);
  // `count == 11` is tested first, so runtimeCalls[10] is read only when it was filled.
  Check(count == 11 && runtimeCalls[10]->number == kQiroCallClose, "Cleanup closes the link");
  // UnloadDriver also checks that both libraries are gone and that the host's objects are intact.
  UnloadDriver(driver);
  return true;
}

}  // namespace msabi
