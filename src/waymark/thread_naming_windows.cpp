#include <windows.h>

#include "thread_naming.h"

namespace waymark {

namespace {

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

void NameThreadForDebugger(const char* name) {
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

}  // namespace waymark
