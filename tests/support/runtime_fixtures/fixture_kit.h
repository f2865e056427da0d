/* What the fixture kit libraries share, compiled into each (each is still
   one DLL of its own, as a kit maker's library is): how they export, the
   frame as the kit lays it out, and the call that hands a frame to the
   driver's listener. */
#ifndef QIRO_FIXTURE_KIT_H
#define QIRO_FIXTURE_KIT_H

#include <stdint.h>
#include <string.h>

#define FIXTURE_EXPORT __declspec(dllexport)

/* A frame's size in bytes. Each hand's record is 80 bytes (left at 0,
   right at 80): position at +4, rotation (x y z w) at +16, buttons at +32,
   pad at +40. The head's position is at 164; the left hand's velocity and
   angular velocity at 308 and 320, the right hand's at 332 and 344. */
enum { kFrameBytes = 380 };

static inline void PutFloats(unsigned char* frame, size_t offset, float a, float b, float c) {
  const float values[3] = {a, b, c};
  memcpy(frame + offset, values, sizeof values);
}

/* The listener is a C++ object: its first word points at its table of
   functions, and the fourth one takes a frame (the object first). Null:
   none is set, the frame goes nowhere. */
static inline void HandToListener(void* listener, const unsigned char* frame) {
  typedef void (*FrameSlot)(void* self, const void* frame);
  if (listener != NULL) {
    FrameSlot* table = *(FrameSlot**)listener;
    table[3](listener, frame);
  }
}

/* Frame `count`: both hands in front of the head, turning a little,
   differently each frame (a driver may pass over a frame that repeats the
   one before). */
static inline void StandingFrame(unsigned char* frame, unsigned count) {
  const float one = 1.0f;
  const float turn = 0.01f * (float)(count % 64u + 1u);
  memset(frame, 0, kFrameBytes);
  PutFloats(frame, 4, -0.2f, 1.0f, 0.3f); /* left hand */
  memcpy(frame + 28, &one, sizeof one);   /* its rotation's w */
  PutFloats(frame, 84, 0.2f, 1.0f, 0.3f); /* right hand */
  memcpy(frame + 108, &one, sizeof one);
  PutFloats(frame, 164, 0.0f, 1.6f, 0.0f);  /* head */
  PutFloats(frame, 320, 0.0f, turn, 0.0f);  /* left angular velocity */
  PutFloats(frame, 344, 0.0f, -turn, 0.0f); /* right angular velocity */
}

#endif
