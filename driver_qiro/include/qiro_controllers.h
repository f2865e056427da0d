// What the driver presents to the host: its two hand controllers, announced
// by these serial numbers. A host that tells them apart by name (qiro_sim)
// takes the names from here.
#pragma once

namespace qiro {

constexpr const char* kLeftControllerSerial = "QIRO_Tracking_controller_Left";
constexpr const char* kRightControllerSerial = "QIRO_Tracking_controller_Right";

}  // namespace qiro
