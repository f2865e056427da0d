// Host-side reader threads: like the VR runtime's frame loop, they read the
// controllers' pose and input state from threads of their own while the
// tracking thread writes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "vr_driver_interfaces.h"

namespace os {
struct Thread;
}

namespace vr_host {

struct ReadTarget {
  vr::ITrackedDeviceServerDriver* device = nullptr;  // CurrentPose
  vr::IVRControllerComponent* component = nullptr;   // CurrentInputState; may be null
};

// The controller component of a device, found as the host finds it.
vr::IVRControllerComponent* ControllerComponentOf(vr::ITrackedDeviceServerDriver* device);

class ReaderThreads {
 public:
  // Called on the reader threads after each read, with the target's index.
  using Check = std::function<void(size_t target, const vr::PoseRecord& pose,
                                   const vr::InputStateRecord& input)>;

  ReaderThreads() = default;
  ~ReaderThreads();  // stops and joins
  ReaderThreads(const ReaderThreads&) = delete;
  ReaderThreads& operator=(const ReaderThreads&) = delete;

  // Starts `threadCount` threads; each reads every target in turn, for
  // `iterations` rounds (0: until Stop). `check` may be empty. False when the
  // system refused a thread: none runs then.
  bool Start(std::vector<ReadTarget> targets, int threadCount, uint64_t iterations,
             Check check = Check());
  // Asks the threads to stop and waits for them.
  void Stop();
  // Waits for the threads to finish their rounds.
  void Join();

  // Pose reads and input-state reads so far, over all threads.
  uint64_t PoseReads() const { return poseReads_.load(); }
  uint64_t InputReads() const { return inputReads_.load(); }

 private:
  static void RunThread(void* readers);
  void Run();

  std::vector<ReadTarget> targets_;
  Check check_;
  uint64_t iterations_ = 0;
  std::vector<os::Thread*> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> poseReads_{0};
  std::atomic<uint64_t> inputReads_{0};
};

}  // namespace vr_host
