/* A qiroRuntime.dll shaped like a kit maker's: the six functions by their
   names and nothing else (none of the stand-in's steering exports). Once the
   link is open it delivers a frame about 90 times a second on a thread of
   its own (both hands in front of the head, turning slightly), until the link is closed, as a kit library does while its
   tracking service runs. Built as the fixtures' good "kit" library, as one
   that delivers nothing (QIRO_FIXTURE_SILENT: the tracking service is not
   running), as a 64-bit one lacking a function
   (QIRO_FIXTURE_LEAVE_OUT_HAPTIC), as a 32-bit one, and as one that needs a
   library of its own (QIRO_FIXTURE_NEEDS_HELPER: qiroKitHelper.dll, as the
   kit's library needs its messaging library; QIRO_FIXTURE_HELPER builds
   that library). */
#include <stdint.h>
#include <windows.h>

#include "fixture_kit.h"

#if defined(QIRO_FIXTURE_HELPER)
FIXTURE_EXPORT int32_t qiro_kit_helper(void) { return 0; }
#else
#if defined(QIRO_FIXTURE_NEEDS_HELPER)
__declspec(dllimport) int32_t qiro_kit_helper(void);
#else
static int32_t qiro_kit_helper(void) { return 0; }
#endif

static void* volatile listener_;
static volatile LONG running_;
static HANDLE thread_;


#if !defined(QIRO_FIXTURE_SILENT)
static DWORD WINAPI Deliver(LPVOID unused) {
  unsigned char frame[kFrameBytes];
  (void)unused;
  for (unsigned count = 0; InterlockedCompareExchange(&running_, 0, 0) != 0; ++count) {
    StandingFrame(frame, count);
    HandToListener(listener_, frame);
    Sleep(11);
  }
  return 0;
}
#endif

FIXTURE_EXPORT void SetEventListener(void* listener) { listener_ = listener; }

FIXTURE_EXPORT int32_t open_Qiro_ZeroMQ(void) {
  const int32_t helper = qiro_kit_helper();
#if !defined(QIRO_FIXTURE_SILENT)
  if (thread_ == NULL) {
    InterlockedExchange(&running_, 1);
    thread_ = CreateThread(NULL, 0, Deliver, NULL, 0, NULL);
  }
#endif
  return helper;
}

FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }

FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) {
  if (thread_ != NULL) {
    InterlockedExchange(&running_, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = NULL;
  }
  return 0;
}

#if !defined(QIRO_FIXTURE_LEAVE_OUT_HAPTIC)
FIXTURE_EXPORT int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  (void)hand;
  (void)strength;
  return 0;
}
#endif
#endif
