// The host's lines for a controller's activation: one property write each, in
// order, written out literally (the driver's kControllerProperties as the
// host must see them). The driver's own tests and the life of the real driver
// folder both expect them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drivertest {

enum class Hand { kLeft, kRight };

inline std::vector<std::string> PropertyWrites(uint64_t container, Hand hand) {
  const std::string c = "WriteProperty " + std::to_string(container) + " ";
  const std::string serial = hand == Hand::kLeft ? "30 QIRO_Tracking_controller_Left"
                                                 : "31 QIRO_Tracking_controller_Right";
  return {
      c + "1002 5 " + serial,
      c + "1001 5 7 QIROVR",
      c + "1003 5 23 vr_controller_vive_1_5",
      c + "3000 5 " + serial,
      c + "1005 5 11 Controller",
      c + "3002 2 4 1",
      c + "3003 2 4 3",
      c + "1037 5 37 {qiro}/input/controller_profile.json",
      c + "3001 3 8 0x300000007",
  };
}

}  // namespace drivertest
