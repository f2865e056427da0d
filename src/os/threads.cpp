#include "threads.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "thread_system.h"
#include "wait_timer.h"

namespace os {

// The record a thread starts from is held twice, by its Thread and by the
// running thread, and freed by whichever lets go last: so a detached thread
// can tell itself apart (IsCurrentThread) until its entry has returned, and
// no later thread can be taken for it.
struct ThreadStart {
  ThreadEntry entry;
  void* argument;
  std::atomic<int> holders;
};

struct Thread {
  ThreadStart* start;
  void* handle;  // the system's
};

namespace {

std::atomic<ThreadGate> g_gate{nullptr};

// The record of the thread running this code; null on threads the service
// did not start.
thread_local const ThreadStart* t_current = nullptr;

void LetGo(ThreadStart* start) {
  if (start->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete start;
  }
}

}  // namespace

void thread_system::RunStarted(void* raw) {
  ThreadStart* start = static_cast<ThreadStart*>(raw);
  t_current = start;
  start->entry(start->argument);
  t_current = nullptr;
  LetGo(start);
}

Thread* StartThread(ThreadEntry entry, void* argument) {
  const ThreadGate gate = g_gate.load();
  if (gate != nullptr && !gate()) {
    return nullptr;
  }
  Thread* thread = new (std::nothrow) Thread{};
  ThreadStart* start = new (std::nothrow) ThreadStart{entry, argument, {2}};
  void* handle = thread != nullptr && start != nullptr ? thread_system::Start(start) : nullptr;
  if (handle == nullptr) {
    delete start;
    delete thread;
    return nullptr;
  }
  thread->start = start;
  thread->handle = handle;
  return thread;
}

void JoinThread(Thread* thread) {
  thread_system::Join(thread->handle);
  LetGo(thread->start);
  delete thread;
}

void DetachThread(Thread* thread) {
  thread_system::Detach(thread->handle);
  LetGo(thread->start);
  delete thread;
}

bool IsCurrentThread(const Thread* thread) {
  return thread != nullptr && t_current == thread->start;
}

ThreadGate SetThreadGate(ThreadGate gate) { return g_gate.exchange(gate); }

void PauseMilliseconds(unsigned milliseconds) {
  Pause100ns(static_cast<int64_t>(milliseconds) * 10000);
}

}  // namespace os
