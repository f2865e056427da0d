// The driver's calls into the kit's qiroRuntime library, watched from
// qiro_sim, so that a kit library that crashes, hangs or refuses its link is
// named instead of taking the simulator down without a word: which call is
// under way on each thread (for a crash), how long it has run (for a hang),
// and what open_Qiro_ZeroMQ answered. kit_guard.h puts the watching
// functions between the driver and the library; this part is the same on
// every system.
#pragma once

#include <cstdint>
#include <string>

#include "qiro_runtime.h"
#include "stoppable_thread.h"

namespace sim {

// The six functions, in the order of kQiroRuntimeFunctions (and as many:
// kQiroRuntimeFunctionCount).
enum class KitFunction {
  kSetEventListener,
  kOpen,
  kGameBegin,
  kGameOver,
  kClose,
  kHapticPulse,
  kNone,
};

// The function's name as the library exports it; "" for kNone.
const char* KitFunctionName(KitFunction function);
// The function named `name` (exactly); kNone for any other name.
KitFunction KitFunctionNamed(const char* name);

// How long a call may take before qiro_sim gives up on it.
constexpr int kKitCallLimitSeconds = 10;

// Process-wide: the wrappers are plain functions the driver calls in place
// of the library's own.
namespace kit_calls {

// The library's own function behind each wrapper. Set before the driver
// calls any of them (kit_guard), never while it may.
void SetTarget(KitFunction function, void* target);
// The wrapper that watches `function` and calls its target.
void* Wrapper(KitFunction function);

// The call under way on the calling thread: kNone outside one.
KitFunction CurrentOnThisThread();

// The first call, on any thread, that has been under way for at least
// kKitCallLimitSeconds at `nowNanoseconds` (on the clock below); kNone
// when there is none.
KitFunction Overdue(int64_t nowNanoseconds);

// The clock of the calls' start times, in nanoseconds; tests put their own.
using Clock = int64_t (*)();
int64_t SteadyNanoseconds();
void SetClock(Clock clock);

// What open_Qiro_ZeroMQ answered, and whether it has answered yet.
bool OpenAnswered(int32_t* answer);

// Where the kit's frames and pulses are told, on the kit's thread: each
// frame the kit hands the listener, before the driver's listener gets it
// (`afterClose`: close_Qiro_ZeroMQ had already returned; such a frame is not
// passed on, since the driver may be gone), and each haptic pulse before it
// goes to the kit. The wrapper of SetEventListener hands the kit a listener
// of qiro_sim's own in front of the driver's. Null sinks: told nowhere.
using FrameSink = void (*)(void* context, const TrackingFrame* frame, bool afterClose);
using PulseSink = void (*)(void* context, int32_t hand, int32_t strength);
void SetSinks(FrameSink frames, PulseSink pulses, void* context);
// Frames the kit handed over after close_Qiro_ZeroMQ had returned.
uint64_t FramesAfterClose();
// Whether close_Qiro_ZeroMQ has returned (and no open came since).
bool LinkClosed();
// The listener the kit was handed in place of `driverListener` (tests).
IQIROZQMEvent* ListenerInFrontOf(IQIROZQMEvent* driverListener);

// Forgets every call and answer (tests).
void Reset();

}  // namespace kit_calls

// A thread that looks at the calls under way a few times a second and hands
// the first one that has run for kKitCallLimitSeconds to `onOverdue`, once.
class KitCallWatchdog {
 public:
  using OnOverdue = void (*)(KitFunction function);
  ~KitCallWatchdog() { Stop(); }
  // False when the system refused the thread: nothing watches then.
  bool Start(OnOverdue onOverdue);
  void Stop();

 private:
  void Run(OnOverdue onOverdue);

  os::StoppableThread thread_;
};

// The lines qiro_sim prints (without "qiro_sim: error: " / "warning: ").
// `fault` says what happened and where ("access violation at
// qiroRuntime.dll+0x1563"); `function` is kNone for a crash on a thread of
// the library's own.
std::string KitCrashLine(KitFunction function, const std::string& fault);
std::string KitHangLine(KitFunction function);
// A kit that went on delivering `frames` frames after its link was closed,
// or left the thread running that did: `crash` (empty when it did not
// crash) says how that thread crashed when the library was unloaded.
std::string KitAfterCloseLine(uint64_t frames, const std::string& crash);
std::string KitOpenAnswerLine(int32_t answer);

}  // namespace sim
