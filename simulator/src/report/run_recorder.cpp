#include "report/run_recorder.h"

#include "run/call_stats.h"

namespace sim {

void RunRecorder::Calls(const std::vector<vr_host::HostCall>& calls,
                        std::chrono::steady_clock::time_point start, const uint32_t objectIds[2]) {
  if (inputs_ == nullptr) {
    return;
  }
  for (const vr_host::HostCall& call : calls) {
    if (call.kind == "Log") {
      log_.Append(call.text + (call.text.empty() || call.text.back() != '\n' ? "\n" : ""));
    }
    if (call.kind != "WakeUp") {
      calls_.Append(CallFileLine(call, start) + "\n");
    }
    if (call.kind != "PoseChanged") {
      continue;
    }
    for (int hand = 0; hand < 2; ++hand) {
      if (call.objectId != objectIds[hand]) {
        continue;
      }
      ReportPose pose;
      const double seconds = std::chrono::duration<double>(call.time - start).count();
      pose.seconds = seconds > 0.0 ? seconds : 0.0;
      for (int axis = 0; axis < 3; ++axis) {
        pose.position[axis] = static_cast<float>(call.pose.position[axis]);
      }
      pose.tracked = call.pose.trackingResult == vr::kTrackingResultRunningOk;
      pose.valid = call.pose.poseValid != 0;
      pose.connected = call.pose.connected != 0;
      inputs_->poses[hand].push_back(pose);
    }
  }
}

void RunRecorder::Frame(double seconds) {
  if (inputs_ != nullptr) {
    inputs_->frameTimes.push_back(seconds);
  }
}

void RunRecorder::Pulses(int hand, uint64_t count, double seconds) {
  if (inputs_ == nullptr) {
    return;
  }
  for (; pulses_[hand] < count; ++pulses_[hand]) {
    inputs_->pulses[hand].push_back(seconds);
  }
}

void RunRecorder::Finish() {
  if (inputs_ != nullptr) {
    inputs_->callsLog = calls_.Text();
    inputs_->driverLog = log_.Text();
  }
}

}  // namespace sim
