// Reads of the two record slots written as the host writes them, `Record r =
// object->Slot();`, so that the compiler of this program chooses how the
// record comes back: into a stack local, into a buffer with guard bytes on
// both sides, into a misaligned member of a packed structure, and on a thread
// of its own. Each compares against the expected record and reports one
// check; a false answer means the driver may have written where it must not,
// and the caller stops.
#pragma once

#include "vr_driver_interfaces.h"

namespace msabi {

bool PoseIntoGuardedBuffer(vr::ITrackedDeviceServerDriver* device, const vr::PoseRecord& want,
                           const char* what);
bool PoseIntoStackLocal(vr::ITrackedDeviceServerDriver* device, const vr::PoseRecord& want,
                        const char* what);
bool PoseIntoPackedMember(vr::ITrackedDeviceServerDriver* device, const vr::PoseRecord& want,
                          const char* what);

bool InputIntoGuardedBuffer(vr::IVRControllerComponent* component, const vr::InputStateRecord& want,
                            const char* what);
bool InputIntoStackLocal(vr::IVRControllerComponent* component, const vr::InputStateRecord& want,
                         const char* what);
bool InputIntoPackedMember(vr::IVRControllerComponent* component, const vr::InputStateRecord& want,
                           const char* what);

// Both records read on a second thread (CreateThread), into its stack locals.
bool BothOnSecondThread(vr::ITrackedDeviceServerDriver* device,
                        vr::IVRControllerComponent* component, const vr::PoseRecord& wantPose,
                        const vr::InputStateRecord& wantInput, const char* what);

// The guarded buffers, for the register probe: the record's place, filled
// with the pattern, and a check that only the record's bytes changed.
void* PrepareGuardedPose();
void* PrepareGuardedInput();
bool GuardsWhole(const char* what);
const vr::PoseRecord& GuardedPose();
const vr::InputStateRecord& GuardedInput();

}  // namespace msabi
