#include "reader_threads.h"

#include <utility>

namespace vr_host {

vr::IVRControllerComponent* ControllerComponentOf(vr::ITrackedDeviceServerDriver* device) {
  if (device == nullptr) {
    return nullptr;
  }
  return static_cast<vr::IVRControllerComponent*>(
      device->FindComponent(vr::kControllerComponentVersion));
}

ReaderThreads::~ReaderThreads() { Stop(); }

void ReaderThreads::Start(std::vector<ReadTarget> targets, int threadCount, uint64_t iterations,
                          Check check) {
  Stop();
  targets_ = std::move(targets);
  check_ = std::move(check);
  stop_.store(false);
  for (int i = 0; i < threadCount; ++i) {
    threads_.emplace_back(&ReaderThreads::Run, this, iterations);
  }
}

void ReaderThreads::Stop() {
  stop_.store(true);
  Join();
}

void ReaderThreads::Join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) {
      thread.join();
    }
  }
  threads_.clear();
}

void ReaderThreads::Run(uint64_t iterations) {
  for (uint64_t round = 0; (iterations == 0 || round < iterations) && !stop_.load(); ++round) {
    for (size_t i = 0; i < targets_.size(); ++i) {
      vr::PoseRecord pose{};
      vr::InputStateRecord input{};
      if (targets_[i].device != nullptr) {
        pose = vr::CurrentPoseOf(*targets_[i].device);
        poseReads_.fetch_add(1, std::memory_order_relaxed);
      }
      if (targets_[i].component != nullptr) {
        input = vr::CurrentInputStateOf(*targets_[i].component);
        inputReads_.fetch_add(1, std::memory_order_relaxed);
      }
      if (check_) {
        check_(i, pose, input);
      }
    }
    // Let the writer in between rounds, as a frame loop would.
    std::this_thread::yield();
  }
}

}  // namespace vr_host
