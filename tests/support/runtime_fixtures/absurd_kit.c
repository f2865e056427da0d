/* A qiroRuntime.dll shaped like a kit maker's (the six functions only) that
   sends absurd numbers, from a thread of its own at about 90 frames a
   second: from the first haptic pulse on (so that a host can activate the
   controllers first), five good frames (StandingFrame, both hands moving at
   (0.5, 0, 0)), then frames in which one hand carries one kind of absurd
   value, until the link is closed. The other hand's values stay good.

   Tests steer it through the environment, read at open_Qiro_ZeroMQ:
   QIRO_FIXTURE_ABSURD       the kind: nan-position, inf-position,
                             far-position (1e38), zero-rotation,
                             nan-rotation, long-rotation (length 2),
                             inf-velocity, bad-angular-velocity (infinite
                             and NaN), nan-head (with the turn-around flag
                             set: the head is the turn's centre),
                             off-unit-rotation (length 1.02)
   QIRO_FIXTURE_ABSURD_HAND  1 (left, the default) or 2: the spoilt hand */
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>

#include "fixture_kit.h"

enum { kGoodFrames = 5, kPauseMs = 11 };

static void* volatile listener_;
static volatile LONG running_;
static HANDLE thread_;
static HANDLE pulse_;
static char kind_[32];
static int hand_ = 1;

static int Running(void) { return InterlockedCompareExchange(&running_, 0, 0) != 0; }

static void PutFloat(unsigned char* frame, size_t offset, float value) {
  memcpy(frame + offset, &value, sizeof value);
}

static void Spoil(unsigned char* frame) {
  const size_t record = hand_ == 2 ? 80 : 0;
  const size_t velocity = hand_ == 2 ? 332 : 308;
  const float nan = (float)NAN;
  const float inf = (float)INFINITY;
  if (strcmp(kind_, "nan-position") == 0) {
    PutFloat(frame, record + 4, nan);
  } else if (strcmp(kind_, "inf-position") == 0) {
    PutFloat(frame, record + 8, inf);
  } else if (strcmp(kind_, "far-position") == 0) {
    PutFloat(frame, record + 12, 1e38f);
  } else if (strcmp(kind_, "zero-rotation") == 0) {
    PutFloat(frame, record + 28, 0.0f);
  } else if (strcmp(kind_, "nan-rotation") == 0) {
    PutFloat(frame, record + 16, nan);
  } else if (strcmp(kind_, "long-rotation") == 0) {
    PutFloat(frame, record + 28, 2.0f);
  } else if (strcmp(kind_, "inf-velocity") == 0) {
    PutFloat(frame, velocity, inf);
  } else if (strcmp(kind_, "bad-angular-velocity") == 0) {
    PutFloat(frame, velocity + 12, inf);
    PutFloat(frame, velocity + 16, nan);
  } else if (strcmp(kind_, "nan-head") == 0) {
    PutFloat(frame, 164, nan);
    frame[245] = 1;
  } else if (strcmp(kind_, "off-unit-rotation") == 0) {
    PutFloat(frame, record + 20, 0.612f); /* (0, 0.6, 0, 0.8) * 1.02 */
    PutFloat(frame, record + 28, 0.816f);
  }
}

static DWORD WINAPI Deliver(LPVOID unused) {
  unsigned char frame[kFrameBytes];
  unsigned count = 0;
  (void)unused;
  while (Running() && WaitForSingleObject(pulse_, 50) != WAIT_OBJECT_0) {
  }
  while (Running()) {
    StandingFrame(frame, count);
    PutFloats(frame, 308, 0.5f, 0.0f, 0.0f);
    PutFloats(frame, 332, 0.5f, 0.0f, 0.0f);
    if (count >= kGoodFrames) {
      Spoil(frame);
    }
    HandToListener(listener_, frame);
    ++count;
    Sleep(kPauseMs);
  }
  return 0;
}

FIXTURE_EXPORT void SetEventListener(void* listener) { listener_ = listener; }

FIXTURE_EXPORT int32_t open_Qiro_ZeroMQ(void) {
  char text[8];
  if (thread_ != NULL) {
    return 0;
  }
  if (GetEnvironmentVariableA("QIRO_FIXTURE_ABSURD", kind_, sizeof kind_) >= sizeof kind_) {
    kind_[0] = '\0';
  }
  hand_ =
      GetEnvironmentVariableA("QIRO_FIXTURE_ABSURD_HAND", text, sizeof text) > 0 && text[0] == '2'
          ? 2
          : 1;
  if (pulse_ == NULL) {
    pulse_ = CreateEventA(NULL, TRUE, FALSE, NULL);
  }
  ResetEvent(pulse_);
  InterlockedExchange(&running_, 1);
  thread_ = CreateThread(NULL, 0, Deliver, NULL, 0, NULL);
  return 0;
}

FIXTURE_EXPORT int32_t notify_Qiro_GameBegin(void) { return 0; }
FIXTURE_EXPORT int32_t notify_Qiro_GameOver(void) { return 0; }

FIXTURE_EXPORT int32_t close_Qiro_ZeroMQ(void) {
  if (thread_ == NULL) {
    return 0;
  }
  InterlockedExchange(&running_, 0);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = NULL;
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
