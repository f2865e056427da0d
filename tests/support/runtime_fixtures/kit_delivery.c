/* qiroRuntime.dll fixtures shaped like a kit maker's (the six functions and
   nothing else) whose frames come the way real kits deliver them when
   things are not ideal:

   QIRO_FIXTURE_STOPS    one delivery thread at about 90 frames a second
                         that stops after a few hundred frames, as a
                         tracking service that dies, and later resumes.
   QIRO_FIXTURE_THREADS  three delivery threads at about 1 kHz each, all
                         calling the listener at once (a thread per hand
                         and one for the head is a common design).
   QIRO_FIXTURE_FAST     one delivery thread at about 2 kHz (a frame every
                         500 microseconds, kept by the performance
                         counter, since Sleep is a millisecond at best).

   Every frame carries a number of its own (n = 1, 2, ...; taken in turn by
   whichever thread delivers it) in both hands' positions (n/32, n/32 - 1,
   n/32 - 2), rotations (n/2^22, -n/2^22, 0, 1: within what a driver takes
   for a rotation), velocities (n, 2n, 3n), angular
   velocities (n, -n, n / 2) and pads (n, -n), so that a driver hands every
   frame over and a pose mixed from two frames shows. The stopping kit holds
   the trigger of both hands down while it delivers.

   Tests steer them through the environment, read at open_Qiro_ZeroMQ:
   QIRO_FIXTURE_STOP_AFTER  frames before the stop (default 300)
   QIRO_FIXTURE_STOP_MS     length of the stop in ms (default 2000); 0: the
                            stop lasts until the next haptic pulse
   QIRO_FIXTURE_FRAMES      frames per thread; the threads then end and
                            close_Qiro_ZeroMQ waits for them (default: until
                            close)
   QIRO_FIXTURE_START       "pulse": delivery begins at the first haptic
                            pulse, so that a host can activate the
                            controllers first (default: at open)
   QIRO_FIXTURE_OPEN_ANSWER what open_Qiro_ZeroMQ answers (default 0); the
                            frames come all the same */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "fixture_kit.h"

#if defined(QIRO_FIXTURE_THREADS)
#define KIT_THREADS 3
#define KIT_PAUSE_MS 1
#elif defined(QIRO_FIXTURE_FAST)
#define KIT_THREADS 1
#define KIT_PAUSE_MS 0
#else
#define KIT_THREADS 1
#define KIT_PAUSE_MS 11
#endif

static void* volatile listener_;
static volatile LONG running_;
static volatile LONG nextFrame_;
static HANDLE threads_[KIT_THREADS];
static HANDLE pulse_; /* set by each haptic pulse */
static LONG framesPerThread_;
static LONG stopAfter_ = 300;
static LONG stopMs_ = 2000;
static int startOnPulse_;

static LONG EnvNumber(const char* name, LONG fallback) {
  char text[32];
  const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
  if (length == 0 || length >= sizeof text) {
    return fallback;
  }
  return (LONG)strtol(text, NULL, 10);
}

static void NumberedFrame(unsigned char* frame, LONG n) {
  const float f = (float)n;
  const float p = f / 32.0f;
  const float t = f / 4194304.0f; /* 2^22 */
  const float rotation[4] = {t, -t, 0.0f, 1.0f};
  const float pad[2] = {f, -f};
#if defined(QIRO_FIXTURE_STOPS)
  const int32_t buttons = 0x02; /* the trigger, held */
#else
  const int32_t buttons = 0;
#endif
  size_t hand;
  memset(frame, 0, kFrameBytes);
  for (hand = 0; hand < 2; ++hand) {
    const size_t base = hand * 80;
    memcpy(frame + base + 32, &buttons, sizeof buttons);
    PutFloats(frame, base + 4, p, p - 1.0f, p - 2.0f);
    memcpy(frame + base + 16, rotation, sizeof rotation);
    memcpy(frame + base + 40, pad, sizeof pad);
  }
  PutFloats(frame, 164, 0.0f, 1.6f, 0.0f); /* head */
  PutFloats(frame, 308, f, 2.0f * f, 3.0f * f);
  PutFloats(frame, 320, f, -f, 0.5f * f);
  PutFloats(frame, 332, f, 2.0f * f, 3.0f * f);
  PutFloats(frame, 344, f, -f, 0.5f * f);
}

static int Running(void) { return InterlockedCompareExchange(&running_, 0, 0) != 0; }

#if defined(QIRO_FIXTURE_FAST)
/* From the last beat, so that the pace holds however long the listener
   took (a beat missed is not made up). */
static void WaitHalfAMillisecond(void) {
  static LARGE_INTEGER next;
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  if (next.QuadPart == 0 || next.QuadPart < now.QuadPart) {
    next = now;
  }
  next.QuadPart += frequency.QuadPart / 2000;
  do {
    Sleep(0);
    QueryPerformanceCounter(&now);
  } while (now.QuadPart < next.QuadPart);
}
#endif

/* The threads deliver on the same beat: the first one paces (a frame, a
   pause, the next tick), the others take the tick as it comes, so that all
   of them call the listener at nearly the same moment, as threads woken by
   one tracking sample do. */
static volatile LONG tick_;

static DWORD WINAPI Deliver(LPVOID parameter) {
  unsigned char frame[kFrameBytes];
  const int pacer = parameter == NULL;
  LONG delivered = 0;
  if (startOnPulse_) {
    while (Running() && WaitForSingleObject(pulse_, 50) != WAIT_OBJECT_0) {
    }
  }
  while (framesPerThread_ > 0 ? delivered < framesPerThread_ : Running()) {
    LONG n;
    void* listener;
    if (!pacer) {
      while (InterlockedCompareExchange(&tick_, 0, 0) < delivered && Running()) {
        Sleep(0);
      }
    }
    n = InterlockedIncrement(&nextFrame_);
    listener = listener_;
#if defined(QIRO_FIXTURE_STOPS)
    if (n == stopAfter_) {
      /* Only a pulse after the last frame before the stop ends a stop of
         unlimited length: whoever saw that frame may send it. */
      ResetEvent(pulse_);
    }
#endif
    NumberedFrame(frame, n);
    HandToListener(listener, frame);
#if defined(QIRO_FIXTURE_STOPS)
    if (n == stopAfter_) {
      /* The tracking service stops. */
      WaitForSingleObject(pulse_, stopMs_ > 0 ? (DWORD)stopMs_ : INFINITE);
    }
#endif
    ++delivered;
    if (pacer) {
#if defined(QIRO_FIXTURE_FAST)
      WaitHalfAMillisecond();
#else
      Sleep(KIT_PAUSE_MS);
#endif
      InterlockedIncrement(&tick_);
    }
  }
  if (pacer) {
    InterlockedExchange(&tick_, LONG_MAX); /* nobody waits for a beat after the last */
  }
  return 0;
}

FIXTURE_EXPORT void SetEventListener(void* listener) { listener_ = listener; }

FIXTURE_EXPORT int32_t open_Qiro_ZeroMQ(void) {
  int t;
  char start[16];
  const int32_t answer = (int32_t)EnvNumber("QIRO_FIXTURE_OPEN_ANSWER", 0);
  if (threads_[0] != NULL) {
    return answer;
  }
  framesPerThread_ = EnvNumber("QIRO_FIXTURE_FRAMES", 0);
  stopAfter_ = EnvNumber("QIRO_FIXTURE_STOP_AFTER", 300);
  stopMs_ = EnvNumber("QIRO_FIXTURE_STOP_MS", 2000);
  startOnPulse_ = GetEnvironmentVariableA("QIRO_FIXTURE_START", start, sizeof start) > 0 &&
                  strcmp(start, "pulse") == 0;
  if (pulse_ == NULL) {
    pulse_ = CreateEventA(NULL, TRUE, FALSE, NULL);
  }
  ResetEvent(pulse_);
  InterlockedExchange(&nextFrame_, 0);
  InterlockedExchange(&tick_, 0);
  InterlockedExchange(&running_, 1);
  for (t = 0; t < KIT_THREADS; ++t) {
    /* The first thread (no parameter) paces the others. */
    threads_[t] = CreateThread(NULL, 0, Deliver, t == 0 ? NULL : (LPVOID)(INT_PTR)t, 0, NULL);
  }
  return answer;
}

FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }

FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) {
  int t;
  if (threads_[0] == NULL) {
    return 0;
  }
  InterlockedExchange(&running_, 0);
  if (pulse_ != NULL) {
    SetEvent(pulse_); /* a stop ends with the link */
  }
  for (t = 0; t < KIT_THREADS; ++t) {
    WaitForSingleObject(threads_[t], INFINITE);
    CloseHandle(threads_[t]);
    threads_[t] = NULL;
  }
  return 0;
}

FIXTURE_EXPORT int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  (void)hand;
  (void)strength;
  if (pulse_ != NULL) {
    SetEvent(pulse_);
  }
  return 0;
}
