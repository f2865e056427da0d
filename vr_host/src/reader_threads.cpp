/*
 * Runs a pool of threads that keep reading the current pose and controller input state of every
 * target, counting each read and passing the results to an optional check. Start stops any earlier
 * run, stores the targets, check and round limit, then launches threads that all run Run over the
 * same shared target list. Stop raises the stop flag and joins every thread, and the destructor
 * calls Stop. An iteration count of zero means each thread runs until stopped.
 */
#include "reader_threads.h"

#include <thread>
#include <utility>

#include "threads.h"

namespace vr_host {

// A null device gives null; otherwise the FindComponent result for the controller component
// version is cast without any check.
vr::IVRControllerComponent* ControllerComponentOf(vr::ITrackedDeviceServerDriver* device) {
  if (device == nullptr) {
    return nullptr;
  }
  return static_cast<vr::IVRControllerComponent*>(
      device->FindComponent(vr::kControllerComponentVersion));
}

ReaderThreads::~ReaderThreads() { Stop(); }

bool ReaderThreads::Start(std::vector<ReadTarget> targets, int threadCount, uint64_t iterations,
                          Check check) {
  // Earlier threads must finish before targets_ and check_ are replaced, since they read both
  // without a lock.
  Stop();
  targets_ = std::move(targets);
  check_ = std::move(check);
  iterations_ = iterations;
  stop_.store(false);
  threads_.reserve(threadCount > 0 ? static_cast<size_t>(threadCount) : 0);
  for (int i = 0; i < threadCount; ++i) {
    os::Thread* thread = os::StartThread(&ReaderThreads::RunThread, this);
    if (thread == nullptr) {
      // If one thread fails to start, the ones already running are stopped and joined, so a failed
      // Start leaves nothing reading.
      Stop();
      return false;
    }
    threads_.push_back(thread);
  }
  return true;
}

void ReaderThreads::Stop() {
  stop_.store(true);
  Join();
}

void ReaderThreads::Join() {
  for (os::Thread* thread : threads_) {
    os::JoinThread(thread);
  }
  threads_.clear();
}

void ReaderThreads::RunThread(void* readers) { static_cast<ReaderThreads*>(readers)->Run(); }

void ReaderThreads::Run() {
  const uint64_t iterations = iterations_;
  // Each thread counts its own rounds, so iterations 3 gives every thread rounds 0, 1 and 2. The
  // stop flag is checked only between rounds.
  for (uint64_t round = 0; (iterations == 0 || round < iterations) && !stop_.load(); ++round) {
    for (size_t i = 0; i < targets_.size(); ++i) {
      // Zero-initialized, so the check sees empty records for a target with no device or no
      // component.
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
