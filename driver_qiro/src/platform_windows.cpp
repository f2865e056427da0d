#include <windows.h>
#include <process.h>

#include <new>

#include "platform.h"

namespace qiro {
namespace platform {

void OpenFileLog(std::ofstream& stream) {
  // The C runtime opens files without sharing restrictions, so other
  // processes may read and write the log meanwhile.
  stream.open("E:\\WindowsSDK\\outQiroHand.txt", std::ios::out | std::ios::trunc);
}

int16_t AsyncKeyState(int virtualKey) { return static_cast<int16_t>(GetAsyncKeyState(virtualKey)); }

// The tick count is read from memory the system keeps up to date; its ticks
// are 10 to 16 ms apart.
int64_t MonotonicMilliseconds() { return static_cast<int64_t>(GetTickCount64()); }

struct Thread {
  HANDLE handle;
  ThreadEntry entry;
  void* argument;
};

namespace {
unsigned __stdcall RunThread(void* raw) {
  Thread* thread = static_cast<Thread*>(raw);
  thread->entry(thread->argument);
  return 0;
}
}  // namespace

Thread* StartThread(ThreadEntry entry, void* argument) {
  Thread* thread = new (std::nothrow) Thread{};
  if (thread == nullptr) {
    return nullptr;
  }
  thread->entry = entry;
  thread->argument = argument;
  // _beginthreadex rather than CreateThread: the thread uses the C runtime.
  const uintptr_t handle = _beginthreadex(nullptr, 0, &RunThread, thread, 0, nullptr);
  if (handle == 0) {
    delete thread;
    return nullptr;
  }
  thread->handle = reinterpret_cast<HANDLE>(handle);
  return thread;
}

void JoinThread(Thread* thread) {
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

}  // namespace platform
}  // namespace qiro
