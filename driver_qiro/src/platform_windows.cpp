#include <windows.h>
#include <process.h>

#include <new>

#include "platform.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace qiro {
namespace platform {

void OpenFileLog(std::ofstream& stream) {
  // The C runtime opens files without sharing restrictions, so other
  // processes may read and write the log meanwhile.
  stream.open("E:\\WindowsSDK\\outQiroHand.txt", std::ios::out | std::ios::trunc);
}

int16_t AsyncKeyState(int virtualKey) {
  return static_cast<int16_t>(GetAsyncKeyState(virtualKey));
}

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

struct PauseTimer {
  HANDLE handle;
};

PauseTimer* CreatePauseTimer() {
  // A high-resolution timer wakes within the 500 us pause; systems that
  // refuse the flag get a plain waitable timer. Both really sleep, unlike the
  // thread library's sleep_until, which spins for waits under a millisecond.
  HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
  if (handle == nullptr) {
    handle = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  }
  if (handle == nullptr) {
    return nullptr;
  }
  PauseTimer* timer = new (std::nothrow) PauseTimer{handle};
  if (timer == nullptr) {
    CloseHandle(handle);
  }
  return timer;
}

namespace {
int64_t SystemTimeTicks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}
}  // namespace

void PauseFor100nsTicks(PauseTimer* timer, int64_t ticks) {
  const int64_t deadline = SystemTimeTicks() + ticks;
  if (timer != nullptr) {
    LARGE_INTEGER due;
    due.QuadPart = deadline;  // positive: an absolute system time
    if (SetWaitableTimer(timer->handle, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer->handle, INFINITE);
      return;
    }
    // Some timers take only relative due times: wait for what is left.
    due.QuadPart = -(deadline - SystemTimeTicks());
    if (due.QuadPart < 0 && SetWaitableTimer(timer->handle, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer->handle, INFINITE);
      return;
    }
  }
  // No usable timer: the shortest sleep the system offers.
  if (SystemTimeTicks() < deadline) {
    Sleep(1);
  }
}

void DestroyPauseTimer(PauseTimer* timer) {
  if (timer != nullptr) {
    CloseHandle(timer->handle);
    delete timer;
  }
}

}  // namespace platform
}  // namespace qiro
