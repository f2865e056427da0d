/*
 * Wraps each of the six library functions in a plain function that notes, in a slot claimed by the
 * calling thread, which call is under way and since when, then calls the library's own address
 * given to SetTarget. The watchdog thread scans all slots against the clock to name a hung call; a
 * crash handler reads the crashing thread's slot to name its call. A listener of qiro_sim's own
 * sits between the kit and the driver's listener, telling each frame to the sink and withholding
 * frames from the driver once close has returned. Targets must be set before any wrapper runs.
 */
#include "kit/kit_calls.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "qiro_runtime.h"

namespace sim {
namespace {

constexpr int kNoCall = static_cast<int>(KitFunction::kNone);
// More than the threads that call the library: the host's main thread, one
// per hand (haptics), and the driver's own.
constexpr int kSlots = 32;
// Widened to int64_t before multiplying: 10 * 1000000000 is 10,000,000,000, which no 32-bit int
// holds.
constexpr int64_t kLimitNanoseconds = int64_t{kKitCallLimitSeconds} * 1000000000;

// One thread's call under way: written by that thread only, read by the
// watchdog.
struct Slot {
  // Claimed once by a thread and never released, not even by Reset.
  std::atomic<bool> taken{false};
  // kNoCall between calls.
  std::atomic<int> function{kNoCall};
  // Written before function, whose release store lets the watchdog that sees a call also see its
  // start.
  std::atomic<int64_t> since{0};
};

Slot g_slots[kSlots];
// Null until the thread's first wrapped call, and it stays null if every slot was already taken.
thread_local Slot* t_slot = nullptr;
// Indexed by KitFunction; null until SetTarget fills it.
std::atomic<void*> g_targets[kQiroRuntimeFunctionCount];
std::atomic<kit_calls::Clock> g_clock{&kit_calls::SteadyNanoseconds};
std::atomic<bool> g_openAnswered{false};
std::atomic<kit_calls::FrameSink> g_frameSink{nullptr};
std::atomic<kit_calls::PulseSink> g_pulseSink{nullptr};
std::atomic<void*> g_sinkContext{nullptr};
// Set once close_Qiro_ZeroMQ has returned, until the next open.
std::atomic<bool> g_linkClosed{false};
// Counted whether or not a sink is set.
std::atomic<uint64_t> g_framesAfterClose{0};

// The listener the kit is handed: it tells each frame to the sink, then
// passes it to the driver's listener while the link is open. Lives as long
// as the process, as the driver's own.
class ListenerInFront final : public IQIROZQMEvent {
 public:
  void Reserved0() override {
    if (IQIROZQMEvent* driver = driver_.load(std::memory_order_acquire)) {
      driver->Reserved0();
    }
  }
  void Reserved1() override {
    if (IQIROZQMEvent* driver = driver_.load(std::memory_order_acquire)) {
      driver->Reserved1();
    }
  }
  void Reserved2() override {
    if (IQIROZQMEvent* driver = driver_.load(std::memory_order_acquire)) {
      driver->Reserved2();
    }
  }
  // A frame after close is counted and still told to the sink, flagged as such, but never reaches
  // the driver's listener; before close it goes to the sink first, then the driver.
  void OnTrackingFrame(const TrackingFrame* frame) override {
    const bool closed = g_linkClosed.load(std::memory_order_acquire);
    if (closed) {
      g_framesAfterClose.fetch_add(1, std::memory_order_relaxed);
    }
    const kit_calls::FrameSink sink = g_frameSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
      sink(g_sinkContext.load(std::memory_order_acquire), frame, closed);
    }
    IQIROZQMEvent* driver = driver_.load(std::memory_order_acquire);
    if (!closed && driver != nullptr) {
      driver->OnTrackingFrame(frame);
    }
  }
  void Set(IQIROZQMEvent* driver) { driver_.store(driver, std::memory_order_release); }

 private:
  std::atomic<IQIROZQMEvent*> driver_{nullptr};
};

ListenerInFront g_listenerInFront;
std::atomic<int32_t> g_openAnswer{0};

// A thread without a slot (more than kSlots of them) calls unwatched.
Slot* ThisThreadsSlot() {
  // The first free slot is claimed by compare-exchange, so two threads never share one; the search
  // runs again on later calls only while the thread has none.
  if (t_slot == nullptr) {
    for (Slot& slot : g_slots) {
      bool free = false;
      if (slot.taken.compare_exchange_strong(free, true)) {
        t_slot = &slot;
        break;
      }
    }
  }
  return t_slot;
}

class CallScope {
 public:
  explicit CallScope(KitFunction function) : slot_(ThisThreadsSlot()) {
    if (slot_ != nullptr) {
      // Kept so that a wrapped call nested on the same thread (say, from inside a listener
      // callback) puts the outer call's name back when it returns.
      previous_ = slot_->function.load(std::memory_order_relaxed);
      slot_->since.store(g_clock.load()(), std::memory_order_relaxed);
      slot_->function.store(static_cast<int>(function), std::memory_order_release);
    }
  }
  ~CallScope() {
    if (slot_ != nullptr) {
      slot_->function.store(previous_, std::memory_order_release);
    }
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  Slot* slot_;
  int previous_ = kNoCall;
};

// A function's address kept as data, and back (both ways through memcpy:
// a cast between the two kinds of pointer is not portable C++).
template <typename Function>
Function Target(KitFunction function) {
  // A null target here means SetTarget was not called for this function.
  void* address = g_targets[static_cast<int>(function)].load(std::memory_order_acquire);
  Function target;
  static_assert(sizeof target == sizeof address, "function and data pointers differ in size");
  std::memcpy(&target, &address, sizeof target);
  return target;
}

template <typename Function>
void* AddressOf(Function function) {
  void* address;
  std::memcpy(&address, &function, sizeof address);
  return address;
}

void WatchSetEventListener(IQIROZQMEvent* listener) {
  CallScope scope(KitFunction::kSetEventListener);
  // The driver's listener is in place before the kit receives the front one, so the first frame
  // already finds it; a null listener reaches the kit as null.
  g_listenerInFront.Set(listener);
  Target<void (*)(IQIROZQMEvent*)>(KitFunction::kSetEventListener)(
      listener != nullptr ? &g_listenerInFront : nullptr);
}

int32_t WatchOpen() {
  int32_t answer = 0;
  // Cleared before the call, so frames delivered while open runs already reach the driver.
  g_linkClosed.store(false, std::memory_order_release);
  {
    CallScope scope(KitFunction::kOpen);
    answer = Target<int32_t (*)()>(KitFunction::kOpen)();
  }
  // The answer is stored before the flag's release store, so an OpenAnswered that sees true also
  // reads this answer.
  g_openAnswer.store(answer);
  g_openAnswered.store(true, std::memory_order_release);
  return answer;
}

int32_t WatchGameBegin() {
  CallScope scope(KitFunction::kGameBegin);
  return Target<int32_t (*)()>(KitFunction::kGameBegin)();
}

int32_t WatchGameOver() {
  CallScope scope(KitFunction::kGameOver);
  return Target<int32_t (*)()>(KitFunction::kGameOver)();
}

int32_t WatchClose() {
  int32_t answer = 0;
  {
    CallScope scope(KitFunction::kClose);
    answer = Target<int32_t (*)()>(KitFunction::kClose)();
  }
  // Set only once close has returned, so frames delivered during the close still reach the driver.
  g_linkClosed.store(true, std::memory_order_release);
  return answer;
}

int32_t WatchHapticPulse(int32_t hand, int32_t strength) {
  CallScope scope(KitFunction::kHapticPulse);
  const kit_calls::PulseSink sink = g_pulseSink.load(std::memory_order_acquire);
  // The sink hears the pulse before the library does, so it is told even if the library then hangs
  // or crashes.
  if (sink != nullptr) {
    sink(g_sinkContext.load(std::memory_order_acquire), hand, strength);
  }
  return Target<int32_t (*)(int32_t, int32_t)>(KitFunction::kHapticPulse)(hand, strength);
}

const char* const kAdvice =
    "; the fault lies in the QIRO kit's library, not in the driver: reinstall the QIRO kit, or "
    "ask its maker for a qiroRuntime.dll that works";

}  // namespace

const char* KitFunctionName(KitFunction function) {
  const int index = static_cast<int>(function);
  // kNone, and any value outside the six, gives "".
  return index >= 0 && index < kQiroRuntimeFunctionCount ? kQiroRuntimeFunctions[index] : "";
}

KitFunction KitFunctionNamed(const char* name) {
  // The match is exact and case-sensitive; `name` must not be null.
  for (int i = 0; i < kQiroRuntimeFunctionCount; ++i) {
    if (std::strcmp(name, kQiroRuntimeFunctions[i]) == 0) {
      return static_cast<KitFunction>(i);
    }
  }
  return KitFunction::kNone;
}

namespace kit_calls {

void SetTarget(KitFunction function, void* target) {
  // kNone has no entry in g_targets and is ignored.
  if (function != KitFunction::kNone) {
    g_targets[static_cast<int>(function)].store(target, std::memory_order_release);
  }
}

void* Wrapper(KitFunction function) {
  // Each wrapper's address is handed out as data, for writing into the driver's import table.
  switch (function) {
    case KitFunction::kSetEventListener: return AddressOf(&WatchSetEventListener);
    case KitFunction::kOpen: return AddressOf(&WatchOpen);
    case KitFunction::kGameBegin: return AddressOf(&WatchGameBegin);
    case KitFunction::kGameOver: return AddressOf(&WatchGameOver);
    case KitFunction::kClose: return AddressOf(&WatchClose);
    case KitFunction::kHapticPulse: return AddressOf(&WatchHapticPulse);
    case KitFunction::kNone: break;
  }
  return nullptr;
}

KitFunction CurrentOnThisThread() {
  // kNone also for a thread that never made a wrapped call or got no slot.
  return t_slot == nullptr ? KitFunction::kNone : static_cast<KitFunction>(t_slot->function.load());
}

KitFunction Overdue(int64_t nowNanoseconds) {
  // Slots are scanned in array order, so the first overdue one is named, not the longest running.
  // With a call started at 5,000,000,000 ns and now 15,000,000,000, the difference equals the
  // limit and the call is overdue.
  for (const Slot& slot : g_slots) {
    if (!slot.taken.load()) {
      continue;
    }
    const int function = slot.function.load(std::memory_order_acquire);
    if (function != kNoCall &&
        nowNanoseconds - slot.since.load(std::memory_order_relaxed) >= kLimitNanoseconds) {
      return static_cast<KitFunction>(function);
    }
  }
  return KitFunction::kNone;
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Null puts the steady clock back.
void SetClock(Clock clock) { g_clock.store(clock != nullptr ? clock : &SteadyNanoseconds); }

bool OpenAnswered(int32_t* answer) {
  if (!g_openAnswered.load(std::memory_order_acquire)) {
    return false;
  }
  *answer = g_openAnswer.load();
  return true;
}

void SetSinks(FrameSink frames, PulseSink pulses, void* context) {
  // Clearing both sinks also clears the context.
  if (frames == nullptr && pulses == nullptr) {
    g_frameSink.store(nullptr, std::memory_order_release);
    g_pulseSink.store(nullptr, std::memory_order_release);
    g_sinkContext.store(nullptr, std::memory_order_release);
    return;
  }
  // The context is stored before the sinks, so a listener that loads a new sink also finds its
  // context.
  g_sinkContext.store(context, std::memory_order_release);
  g_frameSink.store(frames, std::memory_order_release);
  g_pulseSink.store(pulses, std::memory_order_release);
}

IQIROZQMEvent* ListenerInFrontOf(IQIROZQMEvent* driverListener) {
  g_listenerInFront.Set(driverListener);
  return &g_listenerInFront;
}

uint64_t FramesAfterClose() { return g_framesAfterClose.load(std::memory_order_relaxed); }

void Reset() {
  // Slots stay claimed by their threads; only the call under way in each is forgotten.
  g_linkClosed.store(false);
  g_framesAfterClose.store(0);
  for (Slot& slot : g_slots) {
    slot.function.store(kNoCall);
  }
  g_openAnswered.store(false);
  g_openAnswer.store(0);
}

}  // namespace kit_calls

bool KitCallWatchdog::Start(OnOverdue onOverdue) {
  return thread_.Start([this, onOverdue] { Run(onOverdue); });
}

void KitCallWatchdog::Run(OnOverdue onOverdue) {
  // Checks every 100 ms until stopped, so a hang is reported at most about 100 ms past the limit;
  // after reporting one it returns and watches nothing more.
  while (!thread_.WaitForStop(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
    const KitFunction overdue = kit_calls::Overdue(g_clock.load()());
    if (overdue != KitFunction::kNone) {
      onOverdue(overdue);
      return;
    }
  }
}

void KitCallWatchdog::Stop() { thread_.Stop(); }

std::string KitCrashLine(KitFunction function, const std::string& fault) {
  // kNone means the crash came on a thread not inside any wrapped call.
  const std::string where = function == KitFunction::kNone
                                ? std::string("on a thread of its own")
                                : std::string("in ") + KitFunctionName(function);
  return "qiroRuntime.dll crashed " + where + " (" + fault + ")" + kAdvice;
}

std::string KitAfterCloseLine(uint64_t frames, const std::string& crash) {
  std::string line;
  // No frames after close: the thread still ran, but delivered nothing.
  if (frames == 0) {
    line = "qiroRuntime.dll left a thread running after close_Qiro_ZeroMQ had returned";
    if (!crash.empty()) {
      line += ", which crashed when the library was unloaded (" + crash + ")";
    }
  } else {
    line = "qiroRuntime.dll went on delivering frames after close_Qiro_ZeroMQ had returned (" +
           std::to_string(frames) +
           " of them, not passed on to the driver, which may be gone by then)";
    if (!crash.empty()) {
      line += ", and crashed on that thread when the library was unloaded (" + crash + ")";
    }
  }
  return line + "; the fault lies in the QIRO kit's library, not in the driver: ask its maker "
                "for a qiroRuntime.dll whose close_Qiro_ZeroMQ ends its delivery";
}

bool kit_calls::LinkClosed() { return g_linkClosed.load(std::memory_order_acquire); }

std::string KitHangLine(KitFunction function) {
  return std::string("qiroRuntime.dll's ") + KitFunctionName(function) +
         " has not returned after " + std::to_string(kKitCallLimitSeconds) +
         " s (the QIRO kit's library is stuck in it); check that the QIRO kit's tracking service "
         "is running and its hardware connected, then run this again";
}

std::string KitOpenAnswerLine(int32_t answer) {
  return "qiroRuntime.dll's open_Qiro_ZeroMQ answered " + std::to_string(answer) +
         ", not 0: the kit's library may not have opened its link to the tracking service; "
         "check that the QIRO kit's tracking service is running";
}

}  // namespace sim
