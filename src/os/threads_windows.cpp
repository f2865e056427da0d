#include <windows.h>
#include <process.h>

#include <cstdint>
#include <new>

#include "thread_start.h"
#include "threads.h"

namespace os {

struct Thread {
  HANDLE handle;
  thread_start::Record* record;
};

namespace {

unsigned __stdcall RunThread(void* raw) {
  thread_start::Run(static_cast<thread_start::Record*>(raw));
  return 0;
}

// The code debuggers take as "name this thread".
const DWORD kSetThreadNameException = 0x406D1388;

#ifndef _MSC_VER
// Continues the one exception we raise, whether or not the debugger consumed
// it; everything else goes on to other handlers.
LONG CALLBACK ContinueAfterThreadName(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == kSetThreadNameException) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}
#endif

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
  // _beginthreadex rather than CreateThread: the thread uses the C runtime.
  const uintptr_t handle = _beginthreadex(nullptr, 0, &RunThread, thread->record, 0, nullptr);
  if (handle == 0) {
    thread_start::Discard(thread->record);
    delete thread;
    return nullptr;
  }
  thread->handle = reinterpret_cast<HANDLE>(handle);
  return thread;
}

void JoinThread(Thread* thread) {
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  thread_start::Release(thread->record);
  delete thread;
}

void DetachThread(Thread* thread) {
  CloseHandle(thread->handle);  // the thread runs on without it
  thread_start::Release(thread->record);
  delete thread;
}

bool IsCurrentThread(const Thread* thread) {
  return thread != nullptr && thread_start::IsCurrent(thread->record);
}

void NameCurrentThread(const char* name) {
  if (name == nullptr || !IsDebuggerPresent()) {
    return;
  }
  // type 0x1000, the name's address, -1 for the calling thread, flags 0.
  ULONG_PTR record[4] = {0x1000, reinterpret_cast<ULONG_PTR>(name), static_cast<ULONG_PTR>(-1), 0};
#ifdef _MSC_VER
  __try {
    RaiseException(kSetThreadNameException, 0, 4, record);
  } __except (EXCEPTION_CONTINUE_EXECUTION) {
  }
#else
  // No __try/__except in g++: a first-in-line vectored handler does the same.
  PVOID handler = AddVectoredExceptionHandler(1, ContinueAfterThreadName);
  if (handler == nullptr) {
    return;  // raising without a handler could end the program
  }
  RaiseException(kSetThreadNameException, 0, 4, record);
  RemoveVectoredExceptionHandler(handler);
#endif
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessMayRun(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) {
    // No process has this id; any other refusal (access denied) means one does.
    return GetLastError() != ERROR_INVALID_PARAMETER;
  }
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return !ended;
}

}  // namespace os
