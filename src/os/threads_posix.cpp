#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "thread_start.h"
#include "threads.h"

namespace os {

struct Thread {
  pthread_t handle;
  thread_start::Record* record;
};

namespace {
void* RunThread(void* raw) {
  thread_start::Run(static_cast<thread_start::Record*>(raw));
  return nullptr;
}
}  // namespace

Thread* StartThread(ThreadEntry entry, void* argument) {
  Thread* thread = new (std::nothrow) Thread{};
  if (thread == nullptr) {
    return nullptr;
  }
  thread->record = thread_start::New(entry, argument);
  if (thread->record == nullptr) {
    delete thread;
    return nullptr;
  }
  if (pthread_create(&thread->handle, nullptr, &RunThread, thread->record) != 0) {
    thread_start::Discard(thread->record);
    delete thread;
    return nullptr;
  }
  return thread;
}

void JoinThread(Thread* thread) {
  pthread_join(thread->handle, nullptr);
  thread_start::Release(thread->record);
  delete thread;
}

void DetachThread(Thread* thread) {
  pthread_detach(thread->handle);
  thread_start::Release(thread->record);
  delete thread;
}

bool IsCurrentThread(const Thread* thread) {
  return thread != nullptr && thread_start::IsCurrent(thread->record);
}

// Thread names for a debugger are a Windows convention; nothing to do here.
void NameCurrentThread(const char*) {}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

bool ProcessMayRun(unsigned long id) {
  if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) {
    return false;  // no process has such an id (and kill would mean a group)
  }
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace os
