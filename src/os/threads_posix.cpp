#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "thread_system.h"
#include "threads.h"

namespace os {

namespace {
void* RunThread(void* start) {
  thread_system::RunStarted(start);
  return nullptr;
}
}  // namespace

// The handle is a pthread_t of its own: pthread_t is opaque.
void* thread_system::Start(void* start) {
  pthread_t* handle = new (std::nothrow) pthread_t;
  if (handle != nullptr && pthread_create(handle, nullptr, &RunThread, start) != 0) {
    delete handle;
    handle = nullptr;
  }
  return handle;
}

void thread_system::Join(void* handle) {
  pthread_t* thread = static_cast<pthread_t*>(handle);
  pthread_join(*thread, nullptr);
  delete thread;
}

void thread_system::Detach(void* handle) {
  pthread_t* thread = static_cast<pthread_t*>(handle);
  pthread_detach(*thread);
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
