/* qiroRuntime.dll files shaped like a kit maker's (the six functions by their
   names, nothing else) that fail the way real kit libraries do, for what
   qiro_sim says about them. One variant per build:
     QIRO_FIXTURE_OPEN_CRASHES  open_Qiro_ZeroMQ reads through a null pointer
     QIRO_FIXTURE_OPEN_BLOCKS   open_Qiro_ZeroMQ returns only after 60 s
     QIRO_FIXTURE_OPEN_FAILS    open_Qiro_ZeroMQ answers -1 (no link to the
                                tracking service), and no frame comes
     QIRO_FIXTURE_THREAD_CRASHES open_Qiro_ZeroMQ starts the library's own
                                thread, which reads through a null pointer
     QIRO_FIXTURE_MSVC          built against Microsoft's C and C++ runtime:
                                imports MSVCP140.dll, VCRUNTIME140.dll and
                                VCRUNTIME140_THREADS.dll (import libraries
                                made from .def files)
     QIRO_FIXTURE_NEEDS_HELPER  also imports qiroKitHelper.dll
   None of them delivers a frame. */
#include <stdint.h>
#include <windows.h>

#define FIXTURE_EXPORT __declspec(dllexport)

#if defined(QIRO_FIXTURE_MSVC)
/* One function of each, as a program built with Microsoft's compiler
   imports them; never called, since such a library only loads where they
   are. */
__declspec(dllimport) void _Thrd_yield(void);    /* MSVCP140.dll */
__declspec(dllimport) void __std_terminate(void); /* VCRUNTIME140.dll */
__declspec(dllimport) void thrd_yield(void);      /* VCRUNTIME140_THREADS.dll */
#endif
#if defined(QIRO_FIXTURE_NEEDS_HELPER)
__declspec(dllimport) int32_t qiro_kit_helper(void);
#endif

static void* volatile listener_;
/* Read through in open, so that the compiler cannot see the fault coming. */
static int32_t* volatile nowhere_;

FIXTURE_EXPORT void SetEventListener(void* listener) { listener_ = listener; }

#if defined(QIRO_FIXTURE_THREAD_CRASHES)
static DWORD WINAPI Deliver(LPVOID unused) {
  (void)unused;
  return (DWORD)*nowhere_;
}
#endif

FIXTURE_EXPORT int32_t open_Qiro_ZeroMQ(void) {
  int32_t answer = 0;
#if defined(QIRO_FIXTURE_MSVC)
  {
    static void (*volatile const imported[])(void) = {_Thrd_yield, __std_terminate, thrd_yield};
    answer = imported[0] != 0 ? 0 : 1;
  }
#endif
#if defined(QIRO_FIXTURE_NEEDS_HELPER)
  answer += qiro_kit_helper();
#endif
#if defined(QIRO_FIXTURE_OPEN_CRASHES)
  answer += *nowhere_;
#endif
#if defined(QIRO_FIXTURE_THREAD_CRASHES)
  {
    HANDLE thread = CreateThread(NULL, 0, Deliver, NULL, 0, NULL);
    if (thread != NULL) {
      CloseHandle(thread);
    }
  }
#endif
#if defined(QIRO_FIXTURE_OPEN_BLOCKS)
  Sleep(60000);
#endif
#if defined(QIRO_FIXTURE_OPEN_FAILS)
  answer = -1;
#endif
  return answer;
}

FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }
FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) { return 0; }

FIXTURE_EXPORT int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  (void)hand;
  (void)strength;
  return 0;
}
