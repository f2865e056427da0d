/*
 * Reads the pose and input-state records back from the driver's slots into destinations that the
 * compiler handles differently. Each read is compared with the expected record through SamePose or
 * SameInputState and reported as one Check. The guarded globals are memset to kFill before a read
 * and scanned with AllFill afterwards, so any byte written outside the record shows up. The packed
 * globals put the record at offset 1, between a tag byte and a tail. On a second thread the
 * records are read into that thread's stack locals and then copied into g_job. The guarded blocks
 * are also reachable through PrepareGuarded*, GuardedPose, GuardedInput and GuardsWhole, so
 * another caller can fill, read and check them itself.
 */
#include "by_value.h"

#include <cstddef>

#include "freestanding.h"
#include "records.h"
#include "report.h"
#include "win32.h"

namespace msabi {
namespace {

// Guard bytes. As a 32-bit word the fill is even: a driver that takes the
// buffer for its own object (the mistake the GNU convention makes) reads its
// sequence word from these bytes, and an even one lets its reader return
// instead of waiting for a write that never ends.
constexpr unsigned char kFill = 0x5A;

// The record lies 8 bytes past a 16-byte boundary: aligned as its type asks
// (8), and not more, so a slot that assumed 16 would fault.
template <typename Record>
struct alignas(16) GuardedBlock {
  // The 264 leading bytes put the record at offset 264, and 264 % 16 == 8, which is the position
  // the static_asserts below demand.
  unsigned char before[264];
  Record record;
  // A long trailing guard, so that a write running far past the end of the record still lands in
  // bytes that are checked.
  unsigned char after[4096];
};
// The build fails if a record type's alignment would move the record off the position 8 bytes past
// a 16-byte boundary.
static_assert(offsetof(GuardedBlock<vr::PoseRecord>, record) % 16 == 8, "");
static_assert(offsetof(GuardedBlock<vr::InputStateRecord>, record) % 16 == 8, "");

// Each guarded read refills its whole block, so these globals carry nothing between checks except
// the last record read, which GuardedPose and GuardedInput expose.
GuardedBlock<vr::PoseRecord> g_guardedPose;
GuardedBlock<vr::InputStateRecord> g_guardedInput;

#pragma pack(push, 1)
// With pack(1), one tag byte places the record at offset 1, an address that meets no alignment at
// all. The 7 tail bytes catch writes past its end.
struct PackedPose {
  unsigned char tag;
  vr::PoseRecord pose;
  unsigned char tail[7];
};
struct PackedInput {
  unsigned char tag;
  vr::InputStateRecord state;
  unsigned char tail[7];
};
#pragma pack(pop)
static_assert(offsetof(PackedPose, pose) == 1, "the pose member is misaligned");
static_assert(offsetof(PackedInput, state) == 1, "the input state member is misaligned");

PackedPose g_packedPose;
PackedInput g_packedInput;

// True only if every byte in the range still holds kFill. A size of 0 gives true.
bool AllFill(const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != kFill) {
      return false;
    }
  }
  return true;
}

// Built as `new (place) Record(slot())`: in C++17 the slot's result object is
// *place itself, so the buffer handed to the slot is exactly the guarded one.
__declspec(noinline) void ReadPoseInto(vr::ITrackedDeviceServerDriver* device,
                                       vr::PoseRecord* place) {
  new (place) vr::PoseRecord(device->CurrentPose());
}

__declspec(noinline) void ReadInputInto(vr::IVRControllerComponent* component,
                                        vr::InputStateRecord* place) {
  new (place) vr::InputStateRecord(component->CurrentInputState());
}

template <typename Record>
bool BlockWhole(const GuardedBlock<Record>& block) {
  // Only the guard arrays are checked here. The caller compares the record's own bytes separately.
  return AllFill(block.before, sizeof block.before) && AllFill(block.after, sizeof block.after);
}

// Shared between BothOnSecondThread and ReadOnThread through the thread parameter. The caller sets
// the two pointers, and pose and input are read only after the wait shows the thread has ended.
struct ThreadJob {
  vr::ITrackedDeviceServerDriver* device;
  vr::IVRControllerComponent* component;
  vr::PoseRecord pose;
  vr::InputStateRecord input;
};

win32::Dword MSABI_WINAPI ReadOnThread(void* raw) {
  ThreadJob* job = static_cast<ThreadJob*>(raw);
  // The records first land in the thread's own stack locals, written the way the host writes them.
  // They are copied out afterwards, so the slot call never targets g_job directly.
  vr::PoseRecord pose = job->device->CurrentPose();
  vr::InputStateRecord input = job->component->CurrentInputState();
  memcpy(&job->pose, &pose, sizeof pose);
  memcpy(&job->input, &input, sizeof input);
  return 0;
}

ThreadJob g_job;

}  // namespace

// The record is filled along with the guards, so bytes the slot leaves unwritten keep the pattern
// and show up in the comparison.
void* PrepareGuardedPose() {
  memset(&g_guardedPose, kFill, sizeof g_guardedPose);
  return &g_guardedPose.record;
}

void* PrepareGuardedInput() {
  memset(&g_guardedInput, kFill, sizeof g_guardedInput);
  return &g_guardedInput.record;
}

bool GuardsWhole(const char* what) {
  // Checks both blocks together, whichever one the caller prepared last.
  const bool ok = BlockWhole(g_guardedPose) && BlockWhole(g_guardedInput);
  return Check(ok, what, "bytes beside the record changed");
}

const vr::PoseRecord& GuardedPose() { return g_guardedPose.record; }
const vr::InputStateRecord& GuardedInput() { return g_guardedInput.record; }

bool PoseIntoGuardedBuffer(vr::ITrackedDeviceServerDriver* device, const vr::PoseRecord& want,
                           const char* what) {
  // The buffer is prepared immediately before the read, so any change to the guard bytes comes
  // from this one call.
  ReadPoseInto(device, static_cast<vr::PoseRecord*>(PrepareGuardedPose()));
  Text detail;
  bool ok = SamePose(g_guardedPose.record, want, detail);
  // A value mismatch and damaged guards are collected into one detail text and reported by a
  // single Check.
  if (!BlockWhole(g_guardedPose)) {
    detail.Add(" bytes beside the record changed");
    ok = false;
  }
  return Check(ok, what, detail.Get());
}

bool InputIntoGuardedBuffer(vr::IVRControllerComponent* component, const vr::InputStateRecord& want,
                            const char* what) {
  ReadInputInto(component, static_cast<vr::InputStateRecord*>(PrepareGuardedInput()));
  Text detail;
  bool ok = SameInputState(g_guardedInput.record, want, detail);
  if (!BlockWhole(g_guardedInput)) {
    detail.Add(" bytes beside the record changed");
    ok = false;
  }
  return Check(ok, what, detail.Get());
}

bool PoseIntoStackLocal(vr::ITrackedDeviceServerDriver* device, const vr::PoseRecord& want,
                        const char* what) {
  // Here the compiler chooses where the returned record lives. Only its value is compared, because
  // no guard bytes surround it.
  vr::PoseRecord pose = device->CurrentPose();
  Text detail;
  return Check(SamePose(pose, want, detail), what, detail.Get());
}

bool InputIntoStackLocal(vr::IVRControllerComponent* component, const vr::InputStateRecord& want,
                         const char* what) {
  vr::InputStateRecord state = component->CurrentInputState();
  Text detail;
  return Check(SameInputState(state, want, detail), what, detail.Get());
}

bool PoseIntoPackedMember(vr::ITrackedDeviceServerDriver* device, const vr::PoseRecord& want,
                          const char* what) {
  // The whole struct, including the tag and the tail, starts out as kFill.
  memset(&g_packedPose, kFill, sizeof g_packedPose);
  g_packedPose.pose = device->CurrentPose();
  vr::PoseRecord pose;
  // The record is copied out from byte offset 1 with the program's byte-by-byte memcpy, so the
  // comparison itself never loads whole fields from the misaligned member.
  memcpy(&pose, reinterpret_cast<const unsigned char*>(&g_packedPose) + 1, sizeof pose);
  Text detail;
  bool ok = SamePose(pose, want, detail);
  // The guards here are the single tag byte and the 7 tail bytes.
  if (g_packedPose.tag != kFill || !AllFill(g_packedPose.tail, sizeof g_packedPose.tail)) {
    detail.Add(" bytes beside the member changed");
    ok = false;
  }
  return Check(ok, what, detail.Get());
}

bool InputIntoPackedMember(vr::IVRControllerComponent* component, const vr::InputStateRecord& want,
                           const char* what) {
  memset(&g_packedInput, kFill, sizeof g_packedInput);
  g_packedInput.state = component->CurrentInputState();
  vr::InputStateRecord state;
  memcpy(&state, reinterpret_cast<const unsigned char*>(&g_packedInput) + 1, sizeof state);
  Text detail;
  bool ok = SameInputState(state, want, detail);
  if (g_packedInput.tag != kFill || !AllFill(g_packedInput.tail, sizeof g_packedInput.tail)) {
    detail.Add(" bytes beside the member changed");
    ok = false;
  }
  return Check(ok, what, detail.Get());
}

bool BothOnSecondThread(vr::ITrackedDeviceServerDriver* device,
                        vr::IVRControllerComponent* component, const vr::PoseRecord& wantPose,
                        const vr::InputStateRecord& wantInput, const char* what) {
  // Zeroing first means that a thread which never stores its results leaves all-zero records to
  // compare.
  memset(&g_job, 0, sizeof g_job);
  g_job.device = device;
  g_job.component = component;
  win32::Handle thread = CreateThread(nullptr, 0, &ReadOnThread, &g_job, 0, nullptr);
  if (thread == nullptr) {
    return Check(false, what, "CreateThread failed");
  }
  // A limit only so that a hung read fails the check instead of the run.
  const win32::Dword waited = WaitForSingleObject(thread, 120000);
  // The handle is closed whether or not the wait succeeded. Only the wait result decides what
  // happens next.
  CloseHandle(thread);
  // On a timeout or a failed wait, g_job is not read, because the thread may still be writing to
  // it.
  if (waited != win32::kWaitObject0) {
    return Check(false, what, "the thread did not finish");
  }
  Text detail;
  bool ok = SamePose(g_job.pose, wantPose, detail);
  // Both comparisons always run so that detail lists every mismatch. ok sits after && so the input
  // check is not skipped when the pose has already failed.
  ok = SameInputState(g_job.input, wantInput, detail) && ok;
  return Check(ok, what, detail.Get());
}

}  // namespace msabi
