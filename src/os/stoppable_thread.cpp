#include "stoppable_thread.h"

#include <utility>

namespace os {

bool StoppableThread::Start(std::function<void()> loop) {
  Stop();
  stop_.store(false, std::memory_order_release);
  timerWake_.Lower();  // no loop runs now
  loop_ = std::move(loop);
  thread_ = StartThread(&StoppableThread::Run, this);
  return thread_ != nullptr;
}

void StoppableThread::Stop() {
  {
    // Under the lock, so that a loop between its check and its wait cannot
    // miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  timerWake_.Raise();
  if (thread_ != nullptr) {
    JoinThread(thread_);
    thread_ = nullptr;
  }
}

bool StoppableThread::WaitForStop(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_until(lock, deadline, [this] { return StopAsked(); });
}

bool StoppableThread::WaitForStop(Clock::time_point deadline, WaitTimer& timer) {
  timer.SleepUntil(deadline, &timerWake_);
  return StopAsked();
}

void StoppableThread::Run(void* self) { static_cast<StoppableThread*>(self)->loop_(); }

}  // namespace os
