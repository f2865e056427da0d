/* qiroRuntime.dll files shaped like a kit maker's (the six functions by their
   names, nothing else) that fail the way real kit libraries do, for what
   qiro_sim says about them. One variant per build:
     QIRO_FIXTURE_OPEN_CRASHES  open_Qiro_ZeroMQ reads through a null pointer
     QIRO_FIXTURE_OPEN_BLOCKS   open_Qiro_ZeroMQ returns only after 60 s
     QIRO_FIXTURE_OPEN_FAILS    open_Qiro_ZeroMQ answers -1 (no link to the
                                tracking service), and no frame comes
     QIRO_FIXTURE_THREAD_CRASHES open_Qiro_ZeroMQ starts the library's own
                                thread, which reads through a null pointer
     QIRO_FIXTURE_HAPTIC_BLOCKS delivers frames with both triggers held, and
                                set_Qiro_TriggerHapticPulse returns only
                                after 60 s
     QIRO_FIXTURE_MSVC          built against Microsoft's C and C++ runtime:
                                imports MSVCP140.dll, VCRUNTIME140.dll and
                                VCRUNTIME140_THREADS.dll (import libraries
                                made from .def files)
     QIRO_FIXTURE_NEEDS_HELPER  also imports qiroKitHelper.dll
   None of them but the last delivers a frame. */
#include <stdint.h>
#include <string.h>
#include <windows.h>

#include "fixture_kit.h"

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

#if defined(QIRO_FIXTURE_HAPTIC_BLOCKS)
static volatile LONG running_;
static HANDLE thread_;

/* About 90 frames a second, both hands in front of the head with their
   triggers held (button bit 0x02), turning a little differently each frame. */
static DWORD WINAPI Deliver(LPVOID unused) {
  unsigned char frame[kFrameBytes];
  const float one = 1.0f;
  const int32_t trigger = 0x02;
  (void)unused;
  memset(frame, 0, sizeof frame);
  memcpy(frame + 28, &one, sizeof one);  /* left rotation's w */
  memcpy(frame + 32, &trigger, sizeof trigger);
  memcpy(frame + 108, &one, sizeof one); /* right rotation's w */
  memcpy(frame + 112, &trigger, sizeof trigger);
  for (unsigned count = 0; InterlockedCompareExchange(&running_, 0, 0) != 0; ++count) {
    const float turn = 0.01f * (float)(count % 64u + 1u);
    memcpy(frame + 324, &turn, sizeof turn); /* left angular velocity's y */
    memcpy(frame + 348, &turn, sizeof turn); /* right angular velocity's y */
    HandToListener(listener_, frame);
    Sleep(11);
  }
  return 0;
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
#if defined(QIRO_FIXTURE_HAPTIC_BLOCKS)
  if (thread_ == NULL) {
    InterlockedExchange(&running_, 1);
    thread_ = CreateThread(NULL, 0, Deliver, NULL, 0, NULL);
  }
#endif
#if defined(QIRO_FIXTURE_OPEN_FAILS)
  answer = -1;
#endif
  return answer;
}

FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }
FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) {
#if defined(QIRO_FIXTURE_HAPTIC_BLOCKS)
  if (thread_ != NULL) {
    InterlockedExchange(&running_, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = NULL;
  }
#endif
  return 0;
}

FIXTURE_EXPORT int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  (void)hand;
  (void)strength;
#if defined(QIRO_FIXTURE_HAPTIC_BLOCKS)
  Sleep(60000);
#endif
  return 0;
}
