/* A qiroRuntime.dll shaped like a kit maker's (the six functions only) whose
   tracking service stops mid-run: once the link is open it delivers
   kStoppingFrames frames about 90 times a second on a thread of its own,
   then none. Built two ways:
   - QIRO_FIXTURE_RESUMES: the service comes back after a pause of at least
     kPauseMs and a new thread of the library delivers from then on (as a
     library that reconnects to a restarted service does), while the first
     one stays until the link is closed;
   - QIRO_FIXTURE_STILL: the frames go on, but each repeats the one before
     exactly (controllers lying still, their rest rounded to zero by the
     kit), so a driver that passes over repeats hands the host nothing;
   - QIRO_FIXTURE_LATE: the frames go on about 90 times a second, and
     close_Qiro_ZeroMQ returns without ending them: the thread delivers
     until the library is unloaded under it (a kit library whose close
     leaves its delivery running);
   - otherwise the service is gone for good: no frame until the link is
     closed. */
#include <stdint.h>
#include <windows.h>

#include "fixture_kit.h"

enum { kStoppingFrames = 300, kPauseMs = 2100 };

static void* volatile listener_;
static volatile LONG running_;
static HANDLE first_;
static HANDLE second_;

static int Running(void) { return InterlockedCompareExchange(&running_, 0, 0) != 0; }

static void Deliver(unsigned count) {
  unsigned char frame[kFrameBytes];
  StandingFrame(frame, count);
  HandToListener(listener_, frame);
}

static void WaitForClose(void) {
  while (Running()) {
    Sleep(10);
  }
}

#if defined(QIRO_FIXTURE_RESUMES)
static DWORD WINAPI Resume(LPVOID unused) {
  const ULONGLONG start = GetTickCount64();
  unsigned count = kStoppingFrames;
  (void)unused;
  while (Running() && GetTickCount64() - start < kPauseMs) {
    Sleep(10);
  }
  while (Running()) {
    Deliver(count++);
    Sleep(11);
  }
  return 0;
}
#endif

static DWORD WINAPI Start(LPVOID unused) {
  unsigned count = 0;
  (void)unused;
#if defined(QIRO_FIXTURE_LATE)
  for (;;) {
    Deliver(count++);
    Sleep(11);
  }
#endif
  while (Running() && count < kStoppingFrames) {
    Deliver(count++);
    Sleep(11);
  }
#if defined(QIRO_FIXTURE_STILL)
  while (Running()) {
    Deliver(kStoppingFrames - 1);
    Sleep(11);
  }
#endif
#if defined(QIRO_FIXTURE_RESUMES)
  /* The last frame has been handed over: the pause starts now. */
  if (Running()) {
    second_ = CreateThread(NULL, 0, Resume, NULL, 0, NULL);
  }
#endif
  WaitForClose();
  return 0;
}

FIXTURE_EXPORT void SetEventListener(void* listener) { listener_ = listener; }

FIXTURE_EXPORT int32_t open_Qiro_ZeroMQ(void) {
  if (first_ == NULL) {
    InterlockedExchange(&running_, 1);
    first_ = CreateThread(NULL, 0, Start, NULL, 0, NULL);
  }
  return 0;
}

FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }

FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) {
#if defined(QIRO_FIXTURE_LATE)
  return 0;
#endif
  InterlockedExchange(&running_, 0);
  /* The first thread starts the second one, so it goes first. */
  if (first_ != NULL) {
    WaitForSingleObject(first_, INFINITE);
    CloseHandle(first_);
    first_ = NULL;
  }
  if (second_ != NULL) {
    WaitForSingleObject(second_, INFINITE);
    CloseHandle(second_);
    second_ = NULL;
  }
  return 0;
}

FIXTURE_EXPORT int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  (void)hand;
  (void)strength;
  return 0;
}
