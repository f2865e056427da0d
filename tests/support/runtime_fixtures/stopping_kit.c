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
   - otherwise the service is gone for good: no frame until the link is
     closed. */
#include <stdint.h>
#include <string.h>
#include <windows.h>

#define FIXTURE_EXPORT __declspec(dllexport)

enum { kStoppingFrames = 300, kPauseMs = 2100 };

/* The listener is a C++ object: its first word points at its table of
   functions, and the fourth one takes a frame (the object first). */
typedef void (*FrameSlot)(void* self, const void* frame);

static void* volatile listener_;
static volatile LONG running_;
static HANDLE first_;
static HANDLE second_;

static int Running(void) { return InterlockedCompareExchange(&running_, 0, 0) != 0; }

static void PutFloats(unsigned char* frame, size_t offset, float a, float b, float c) {
  const float values[3] = {a, b, c};
  memcpy(frame + offset, values, sizeof values);
}

/* Both hands in front of the head, turning a little, differently each
   frame (a driver may pass over a frame that repeats the one before). */
static void Deliver(unsigned count) {
  unsigned char frame[380];
  const float one = 1.0f;
  const float turn = 0.01f * (float)(count % 64u + 1u);
  void* listener = listener_;
  memset(frame, 0, sizeof frame);
  PutFloats(frame, 4, -0.2f, 1.0f, 0.3f); /* left hand */
  memcpy(frame + 28, &one, sizeof one);   /* its rotation's w */
  PutFloats(frame, 84, 0.2f, 1.0f, 0.3f); /* right hand */
  memcpy(frame + 108, &one, sizeof one);
  PutFloats(frame, 164, 0.0f, 1.6f, 0.0f); /* head */
  PutFloats(frame, 320, 0.0f, turn, 0.0f); /* left angular velocity */
  PutFloats(frame, 344, 0.0f, -turn, 0.0f); /* right angular velocity */
  if (listener != NULL) {
    FrameSlot* table = *(FrameSlot**)listener;
    table[3](listener, frame);
  }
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
