// Shared pieces of the driver's tests: one recording host for the whole
// process (the driver keeps the first log interface it is given for the life
// of the process, so the host that provides it must live as long), the stand-in
// runtime's calls recorded into that same host, and tracking frame builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qiro_runtime.h"
#include "recording_host.h"
#include "test_helpers.h"
#include "vr_driver_interfaces.h"

namespace drivertest {

// Never destroyed; it is the driver's log sink, the stand-in runtime's
// observer records into it, and the stand-in delivers only pushed frames.
vr_host::RecordingHost& ProcessHost();

// Lines with the GetInterface lines left out.
std::vector<std::string> LinesWithoutFetches(const vr_host::RecordingHost& host);

// Every host interface offered again, no recorded calls, poses recorded,
// property error 0.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  vr_host::RecordingHost& host = ProcessHost();
};

using test_support::Repeated;
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts);

// A tracking frame with both hands at rest; set what a case needs.
TrackingFrame RestFrame();
void SetRotation(QiroControllerRecord& hand, float x, float y, float z, float w);

// Frame k (k >= 1) with both hands numbered as numbered_frame.h states, the
// pad at (k, -k) and no button: every field the controller passes on tells
// k, and the angular velocity changes with k, so that every frame is handed
// over and a pose mixed from two frames shows.
TrackingFrame NumberedFrame(uint32_t k);

}  // namespace drivertest
