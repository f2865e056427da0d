// Steering exports of the stand-in qiroRuntime, the library that replaces the
// QIRO kit's runtime wherever the kit is not at hand (tests, the simulator).
// The driver never calls these; tests and the simulated host do, either
// linked directly or through GetProcAddress/dlsym on the loaded library.
//
// Error contract of the stand-in: a C interface; a call that can fail answers
// 0 or -1; the six runtime functions answer 0. The one line it prints (on
// standard error) is an unusable QIRO_STANDIN_SOURCE, which falls back to
// "synthetic".
//
// Frame sources (chosen before open_Qiro_ZeroMQ; default from the environment
// variable QIRO_STANDIN_SOURCE, else "synthetic"):
//   "synthetic"      built-in motion: both hands in front of the head, buttons
//                    and pad in use, a turn-around phase
//   "trace:<path>"   a recorded trace file, replayed frame for frame
//   "push"           only frames handed to qiro_standin_push_frame
#pragma once

#include <cstdint>

#include "qiro_runtime.h"

// The synthetic motion's pace and cycle: frame n shows the motion at n / 90 s
// whatever the delivery pace, and the motion repeats every 20 s (turn-around
// included).
constexpr double kQiroStandinMotionFramesPerSecond = 90.0;
constexpr double kQiroStandinMotionCycleSeconds = 20.0;

// One call of the six runtime functions, as seen by an observer. The kinds
// count from 1 in the order of kQiroRuntimeFunctions (qiro_runtime.h).
enum QiroStandinCallKind : int32_t {
  kQiroCallSetEventListener = 1,
  kQiroCallOpen = 2,
  kQiroCallGameBegin = 3,
  kQiroCallGameOver = 4,
  kQiroCallClose = 5,
  kQiroCallHapticPulse = 6,
};

struct QiroStandinCall {
  int32_t kind;      // QiroStandinCallKind
  int32_t hand;      // haptic pulse only
  int32_t strength;  // haptic pulse only
};

// Called synchronously inside each of the six functions, on the caller's
// thread, before the function does its work.
using QiroStandinObserver = void (*)(void* context, const QiroStandinCall* call);

// Called on the delivery thread with each frame right before it goes to the
// listener.
using QiroStandinFrameObserver = void (*)(void* context, const TrackingFrame* frame);

extern "C" {
QIRO_RUNTIME_API void qiro_standin_set_observer(QiroStandinObserver observer, void* context);

// Sees every delivered frame (null observer: off).
QIRO_RUNTIME_API void qiro_standin_set_frame_observer(QiroStandinFrameObserver observer,
                                                      void* context);

// The listener last handed to SetEventListener, or null.
QIRO_RUNTIME_API IQIROZQMEvent* qiro_standin_listener();

// Chooses the frame source (see above). Returns 0, or -1 for an unknown
// source or an unreadable trace file.
QIRO_RUNTIME_API int32_t qiro_standin_configure(const char* source);

// Frames per second of the synthetic and trace sources' pacing (default 90;
// 0 delivers as fast as the listener takes them).
QIRO_RUNTIME_API void qiro_standin_set_rate(double framesPerSecond);

// Noise added to both hands' positions in the synthetic source's frames from
// the next open on: Gaussian, of this RMS size (m; per axis size / sqrt(3)),
// from a fixed seed, so that every run of the motion shakes alike. 0 (the
// default): none. Returns 0, or -1 for a negative or non-finite size.
QIRO_RUNTIME_API int32_t qiro_standin_set_noise(double meters);

// "push" source: hands one frame to the delivery thread and waits until the
// listener has returned from it. Returns 0, or -1 when the link is not open.
QIRO_RUNTIME_API int32_t qiro_standin_push_frame(const TrackingFrame* frame);

// Records every delivered frame to a trace file from now on (null stops).
// Returns 0, or the C runtime's error number (errno, above 0; -1 when there
// was none) when the file cannot be created, or, on stopping (null, or
// another file), when the recording that ends could not be written in full.
QIRO_RUNTIME_API int32_t qiro_standin_record_trace(const char* path);

// Counters since load: frames delivered, haptic pulses, game-begin and
// game-over notices.
QIRO_RUNTIME_API uint64_t qiro_standin_frames_delivered();
QIRO_RUNTIME_API uint64_t qiro_standin_haptic_pulses();
QIRO_RUNTIME_API uint64_t qiro_standin_game_begin_notices();
QIRO_RUNTIME_API uint64_t qiro_standin_game_over_notices();
}
