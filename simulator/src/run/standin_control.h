// The stand-in qiroRuntime's steering exports, reached through the library
// that the driver brought along. With the kit's real runtime library none of
// them exists, and the simulator runs on what the kit delivers.
#pragma once

#include <cstdint>

#include "qiro_standin.h"

namespace vr_host {
class DriverLibrary;
}

namespace sim {

class StandinControl {
 public:
  // Looks the exports up in the runtime loaded with `library`.
  void Bind(const vr_host::DriverLibrary& library);
  // Forgets the exports (before the library is unloaded).
  void Unbind() { *this = StandinControl(); }

  // True when the loaded runtime is the stand-in.
  bool Present() const { return configure_ != nullptr; }

  bool Configure(const char* source) const {
    return configure_ != nullptr && configure_(source) == 0;
  }
  void SetRate(double framesPerSecond) const {
    if (setRate_ != nullptr) {
      setRate_(framesPerSecond);
    }
  }
  // Noise of this RMS size (m) on the synthetic motion's hand positions.
  bool SetNoise(double meters) const { return setNoise_ != nullptr && setNoise_(meters) == 0; }
  bool Push(const TrackingFrame& frame) const { return push_ != nullptr && push_(&frame) == 0; }
  bool RecordTrace(const char* path) const { return record_ != nullptr && record_(path) == 0; }
  // Ends the recording: 0 when it reached its file in full, else the C
  // runtime's error number of the first failure (-1: the system gave none).
  int StopRecording() const { return record_ != nullptr ? record_(nullptr) : 0; }
  bool SetFrameObserver(QiroStandinFrameObserver observer, void* context) const {
    if (frameObserver_ == nullptr) {
      return false;
    }
    frameObserver_(observer, context);
    return true;
  }
  bool SetCallObserver(QiroStandinObserver observer, void* context) const {
    if (callObserver_ == nullptr) {
      return false;
    }
    callObserver_(observer, context);
    return true;
  }
  uint64_t FramesDelivered() const { return framesDelivered_ != nullptr ? framesDelivered_() : 0; }
  uint64_t HapticPulses() const { return hapticPulses_ != nullptr ? hapticPulses_() : 0; }

 private:
  int32_t (*configure_)(const char*) = nullptr;
  void (*setRate_)(double) = nullptr;
  int32_t (*setNoise_)(double) = nullptr;
  int32_t (*push_)(const TrackingFrame*) = nullptr;
  int32_t (*record_)(const char*) = nullptr;
  void (*frameObserver_)(QiroStandinFrameObserver, void*) = nullptr;
  void (*callObserver_)(QiroStandinObserver, void*) = nullptr;
  uint64_t (*framesDelivered_)() = nullptr;
  uint64_t (*hapticPulses_)() = nullptr;
};

}  // namespace sim
