#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "threads.h"

namespace os {

struct Thread {
  pthread_t handle;
  ThreadEntry entry;
  void* argument;
};

namespace {
void* RunThread(void* raw) {
  Thread* thread = static_cast<Thread*>(raw);
  thread->entry(thread->argument);
  return nullptr;
}
}  // namespace

Thread* StartThread(ThreadEntry entry, void* argument) {
  Thread* thread = new (std::nothrow) Thread{};
  if (thread == nullptr) {
    return nullptr;
  }
  thread->entry = entry;
  thread->argument = argument;
  if (pthread_create(&thread->handle, nullptr, &RunThread, thread) != 0) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void JoinThread(Thread* thread) {
  pthread_join(thread->handle, nullptr);
  delete thread;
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
