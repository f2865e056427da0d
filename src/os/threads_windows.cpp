#include <windows.h>
#include <process.h>

#include <cstdint>

#include "thread_system.h"
#include "threads.h"

namespace os {

namespace {

unsigned __stdcall RunThread(void* start) {
  thread_system::RunStarted(start);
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

void* thread_system::Start(void* start) {
  // _beginthreadex rather than CreateThread: the thread uses the C runtime.
  return reinterpret_cast<void*>(_beginthreadex(nullptr, 0, &RunThread, start, 0, nullptr));
}

void thread_system::Join(void* handle) {
  WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle));
}

void thread_system::Detach(void* handle) { CloseHandle(static_cast<HANDLE>(handle)); }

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
