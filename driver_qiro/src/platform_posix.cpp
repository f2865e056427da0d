// POSIX builds serve the tests under sanitizers: there is no keyboard to poll
// and no file log to keep.
#include <pthread.h>

#include <new>

#include "platform.h"

namespace qiro {
namespace platform {

void OpenFileLog(std::ofstream&) {
  // The log's path is a Windows drive path and the file is never written;
  // a native build leaves the stream closed rather than litter the disk.
}

int16_t AsyncKeyState(int) { return 0; }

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

}  // namespace platform
}  // namespace qiro
