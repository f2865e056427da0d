// The stand-in qiroRuntime: the kit's six functions plus the steering
// exports of qiro_standin.h. One delivery thread per open link hands frames
// to the listener one at a time; close joins it, so no listener call arrives
// after close returns.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "qiro_standin.h"
#include "synthetic_motion.h"
#include "threads.h"
#include "trace_file.h"

namespace qiro_standin {
namespace {

using Clock = std::chrono::steady_clock;

enum class SourceKind { kSynthetic, kTrace, kPush };

struct Source {
  SourceKind kind = SourceKind::kSynthetic;
  std::string tracePath;
};

// Parses a source text; false for an unknown source or an unreadable trace.
bool ParseSource(const char* text, Source* source) {
  if (text == nullptr) {
    return false;
  }
  const std::string value(text);
  if (value == "synthetic") {
    *source = Source{};
    return true;
  }
  if (value == "push") {
    *source = Source{SourceKind::kPush, std::string()};
    return true;
  }
  const std::string tracePrefix = "trace:";
  if (value.compare(0, tracePrefix.size(), tracePrefix) == 0) {
    const std::string path = value.substr(tracePrefix.size());
    if (path.empty() || !IsTraceFile(path)) {
      return false;
    }
    *source = Source{SourceKind::kTrace, path};
    return true;
  }
  return false;
}

// Gaussian noise of a given RMS size added to both hands' positions, from a
// fixed seed so that every run of a link shakes alike. Box-Muller on the
// fully specified mt19937: the same numbers from every compiler's library.
class PositionNoise {
 public:
  explicit PositionNoise(double size) : perAxis_(size / std::sqrt(3.0)) {}
  bool Off() const { return !(perAxis_ > 0.0); }
  void Shake(TrackingFrame* frame) {
    for (QiroControllerRecord* record : {&frame->left, &frame->right}) {
      for (float& value : record->position) {
        value = static_cast<float>(value + perAxis_ * Gauss());
      }
    }
  }

 private:
  double Gauss() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    // Both uniforms in (0, 1]: the logarithm stays finite.
    const double u1 = (static_cast<double>(random_()) + 1.0) / 4294967296.0;
    const double u2 = (static_cast<double>(random_()) + 1.0) / 4294967296.0;
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 6.283185307179586 * u2;
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
  }

  double perAxis_;
  std::mt19937 random_{1};
  bool haveSpare_ = false;
  double spare_ = 0.0;
};

class Runtime {
 public:
  Runtime() = default;
  // Drivers close the link before the library goes; one that did not gets it
  // closed here, so the delivery thread never outlives the runtime.
  ~Runtime() { Close(); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void Notify(QiroStandinCallKind kind, int32_t hand = 0, int32_t strength = 0) {
    QiroStandinObserver observer;
    void* context;
    {
      std::lock_guard<std::mutex> lock(observerMutex_);
      observer = observer_;
      context = observerContext_;
    }
    if (observer == nullptr) {
      return;
    }
    QiroStandinCall call{kind, hand, strength};
    observer(context, &call);
  }

  void SetObserver(QiroStandinObserver observer, void* context) {
    std::lock_guard<std::mutex> lock(observerMutex_);
    observer_ = observer;
    observerContext_ = context;
  }

  void SetFrameObserver(QiroStandinFrameObserver observer, void* context) {
    std::lock_guard<std::mutex> lock(observerMutex_);
    frameObserver_ = observer;
    frameObserverContext_ = context;
  }

  void SetListener(IQIROZQMEvent* listener) {
    listener_.store(listener, std::memory_order_release);
  }
  IQIROZQMEvent* Listener() const { return listener_.load(std::memory_order_acquire); }

  int32_t Configure(const char* text) {
    Source source;
    if (!ParseSource(text, &source)) {
      return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = source;
    configured_ = true;
    return 0;
  }

  void SetRate(double framesPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = framesPerSecond > 0.0 ? framesPerSecond : 0.0;
  }

  int32_t SetNoise(double meters) {
    if (!std::isfinite(meters) || meters < 0.0) {
      return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    noise_ = meters;
    return 0;
  }

  int32_t Open() {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) {
      return 0;
    }
    Source source = source_;
    if (!configured_) {
      const char* fromEnvironment = std::getenv("QIRO_STANDIN_SOURCE");
      if (fromEnvironment != nullptr && fromEnvironment[0] != '\0' &&
          !ParseSource(fromEnvironment, &source)) {
        std::fprintf(stderr,
                     "qiroRuntime stand-in: unusable QIRO_STANDIN_SOURCE \"%s\", using synthetic\n",
                     fromEnvironment);
        source = Source{};
      }
    }
    stop_ = false;
    pushPending_ = false;
    deliverySource_ = source;
    thread_ = os::StartThread(&Runtime::RunDelivery, this);
    if (thread_ == nullptr) {
      // The kit answers a link it cannot serve with an error, not with silence.
      return -1;
    }
    open_ = true;
    ++link_;
    return 0;
  }

  int32_t Close() {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) {
        return 0;
      }
      open_ = false;
      stop_ = true;
    }
    condition_.notify_all();
    if (os::IsCurrentThread(thread_)) {
      // Closed from inside the listener: the loop ends when it returns.
      os::DetachThread(thread_);
    } else {
      os::JoinThread(thread_);
    }
    thread_ = nullptr;
    return 0;
  }

  int32_t Push(const TrackingFrame* frame) {
    if (frame == nullptr) {
      return -1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_ || os::IsCurrentThread(thread_)) {
      return -1;
    }
    // The link this push belongs to: a close ends it for good, even when the
    // link is opened again before this thread sees it closed (the new link's
    // delivery thread never takes the frame of the old one).
    const uint64_t link = link_;
    const auto linkEnded = [this, link] { return !open_ || link_ != link; };
    // One pushed frame in flight at a time.
    condition_.wait(lock, [this, &linkEnded] { return !pushPending_ || linkEnded(); });
    if (linkEnded()) {
      return -1;
    }
    std::memcpy(&pushFrame_, frame, sizeof pushFrame_);
    pushPending_ = true;
    const uint64_t ticket = ++pushTicket_;
    condition_.notify_all();
    condition_.wait(lock,
                    [this, ticket, &linkEnded] { return pushDone_ >= ticket || linkEnded(); });
    // Tickets count on across links: on a new link a later frame's delivery
    // would pass this one's ticket too.
    return pushDone_ >= ticket && link_ == link ? 0 : -1;
  }

  int32_t RecordTrace(const char* path) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    const int written = recorder_.Close();
    if (path == nullptr) {
      return written;
    }
    return recorder_.Open(path) ? 0 : recorder_.Close();
  }

  std::atomic<uint64_t> framesDelivered{0};
  std::atomic<uint64_t> hapticPulses{0};
  std::atomic<uint64_t> gameBeginNotices{0};
  std::atomic<uint64_t> gameOverNotices{0};

 private:
  void Deliver(const TrackingFrame& frame) {
    IQIROZQMEvent* listener = Listener();
    if (listener == nullptr) {
      return;
    }
    QiroStandinFrameObserver frameObserver;
    void* frameObserverContext;
    {
      std::lock_guard<std::mutex> lock(observerMutex_);
      frameObserver = frameObserver_;
      frameObserverContext = frameObserverContext_;
    }
    if (frameObserver != nullptr) {
      frameObserver(frameObserverContext, &frame);
    }
    listener->OnTrackingFrame(&frame);
    framesDelivered.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (recorder_.IsOpen()) {
      const auto now =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
      recorder_.Append(static_cast<uint64_t>(now.count()), frame);
    }
  }

  // When the next frame of the source is due (false: none is, the loop waits
  // for a push or the stop). Called with mutex_ held (rate_).
  bool NextDue(const Source& source, bool haveTraceFrame, uint64_t traceTime,
               Clock::time_point start, Clock::time_point* due) const {
    if (source.kind == SourceKind::kSynthetic) {
      if (rate_ <= 0.0) {
        *due = Clock::now();
      }
      return true;
    }
    if (source.kind == SourceKind::kTrace && haveTraceFrame) {
      *due = rate_ > 0.0 ? start + std::chrono::microseconds(traceTime) : Clock::now();
      return true;
    }
    return false;
  }

  // Hands the pushed frame to the listener outside the lock, then wakes its
  // pusher. Called with lock held on mutex_, which it is again on return.
  void DeliverPushed(std::unique_lock<std::mutex>& lock) {
    TrackingFrame pushed;
    std::memcpy(&pushed, &pushFrame_, sizeof pushed);
    const uint64_t ticket = pushTicket_;
    lock.unlock();
    Deliver(pushed);
    lock.lock();
    pushDone_ = ticket;
    pushPending_ = false;
    condition_.notify_all();
  }

  // The next synthetic frame is due one period on. Called with mutex_ held.
  void ScheduleNextSynthetic(Clock::time_point* due) const {
    if (rate_ <= 0.0) {
      return;
    }
    *due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate_));
    // A slow listener does not earn a burst of catch-up frames.
    const Clock::time_point now = Clock::now();
    if (*due < now) {
      *due = now;
    }
  }

  static void RunDelivery(void* runtime) {
    Runtime* self = static_cast<Runtime*>(runtime);
    Source source;
    uint64_t link;
    double noise;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      source = self->deliverySource_;
      link = self->link_;
      noise = self->noise_;
    }
    self->DeliveryLoop(source, link, noise);
  }

  // Delivers for one link until it ends. A link closed from inside the
  // listener may be opened again before the listener returns here: that new
  // link has a thread of its own, and this one must not go on beside it.
  void DeliveryLoop(const Source& source, uint64_t link, double noise) {
    PositionNoise shake(noise);
    TraceReader reader;
    bool haveTraceFrame = false;
    uint64_t traceTime = 0;
    TrackingFrame next;
    // Times count from the first record, whatever its own: a trace cut from
    // a longer one starts at once.
    uint64_t traceOrigin = 0;
    if (source.kind == SourceKind::kTrace && reader.Open(source.tracePath)) {
      haveTraceFrame = reader.Next(&traceOrigin, &next);
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;  // of the next synthetic frame
    uint64_t index = 0;

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const bool generated = NextDue(source, haveTraceFrame, traceTime, start, &due);
      const auto ended = [this, link] { return stop_ || link_ != link; };
      const auto wake = [this, &ended] { return ended() || pushPending_; };
      if (generated) {
        condition_.wait_until(lock, due, wake);
      } else {
        condition_.wait(lock, wake);
      }
      if (ended()) {
        break;
      }
      if (pushPending_) {
        DeliverPushed(lock);
        continue;
      }

      lock.unlock();
      if (source.kind == SourceKind::kSynthetic) {
        SyntheticFrame(index, &next);
        ++index;
        if (!shake.Off()) {
          shake.Shake(&next);
        }
        Deliver(next);
      } else {
        Deliver(next);
        uint64_t nextTime = 0;
        haveTraceFrame = reader.Next(&nextTime, &next);
        // Times never run backwards in a replay.
        const uint64_t sinceFirst = nextTime > traceOrigin ? nextTime - traceOrigin : 0;
        traceTime = sinceFirst > traceTime ? sinceFirst : traceTime;
      }
      lock.lock();
      if (source.kind == SourceKind::kSynthetic) {
        ScheduleNextSynthetic(&due);
      }
    }
  }

  std::mutex observerMutex_;
  QiroStandinObserver observer_ = nullptr;
  void* observerContext_ = nullptr;
  QiroStandinFrameObserver frameObserver_ = nullptr;
  void* frameObserverContext_ = nullptr;

  std::atomic<IQIROZQMEvent*> listener_{nullptr};

  // Serialises open and close; never held by the delivery thread.
  std::mutex lifecycleMutex_;

  // Guards everything below; the delivery thread waits on condition_.
  std::mutex mutex_;
  std::condition_variable condition_;
  Source source_;
  bool configured_ = false;
  double rate_ = kQiroStandinMotionFramesPerSecond;
  double noise_ = 0.0;  // RMS position noise of the synthetic source, m
  bool open_ = false;
  uint64_t link_ = 0;  // counts the opens
  bool stop_ = false;
  Source deliverySource_;  // the source Open hands its delivery thread
  os::Thread* thread_ = nullptr;
  TrackingFrame pushFrame_{};
  bool pushPending_ = false;
  uint64_t pushTicket_ = 0;
  uint64_t pushDone_ = 0;

  std::mutex recordMutex_;
  TraceWriter recorder_;
};

Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

}  // namespace
}  // namespace qiro_standin

using qiro_standin::TheRuntime;

extern "C" {

QIRO_RUNTIME_API void SetEventListener(IQIROZQMEvent* listener) {
  TheRuntime().Notify(kQiroCallSetEventListener);
  TheRuntime().SetListener(listener);
}

QIRO_RUNTIME_API int32_t open_Qiro_ZeroMQ() {
  TheRuntime().Notify(kQiroCallOpen);
  return TheRuntime().Open();
}

QIRO_RUNTIME_API int32_t notify_Qiro_GameBegin() {
  TheRuntime().Notify(kQiroCallGameBegin);
  TheRuntime().gameBeginNotices.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

QIRO_RUNTIME_API int32_t notify_Qiro_GameOver() {
  TheRuntime().Notify(kQiroCallGameOver);
  TheRuntime().gameOverNotices.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

QIRO_RUNTIME_API int32_t close_Qiro_ZeroMQ() {
  TheRuntime().Notify(kQiroCallClose);
  return TheRuntime().Close();
}

QIRO_RUNTIME_API int32_t set_Qiro_TriggerHapticPulse(int32_t hand, int32_t strength) {
  TheRuntime().Notify(kQiroCallHapticPulse, hand, strength);
  TheRuntime().hapticPulses.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

QIRO_RUNTIME_API void qiro_standin_set_observer(QiroStandinObserver observer, void* context) {
  TheRuntime().SetObserver(observer, context);
}

QIRO_RUNTIME_API void qiro_standin_set_frame_observer(QiroStandinFrameObserver observer,
                                                      void* context) {
  TheRuntime().SetFrameObserver(observer, context);
}

QIRO_RUNTIME_API IQIROZQMEvent* qiro_standin_listener() { return TheRuntime().Listener(); }

QIRO_RUNTIME_API int32_t qiro_standin_configure(const char* source) {
  return TheRuntime().Configure(source);
}

QIRO_RUNTIME_API void qiro_standin_set_rate(double framesPerSecond) {
  TheRuntime().SetRate(framesPerSecond);
}

QIRO_RUNTIME_API int32_t qiro_standin_set_noise(double meters) {
  return TheRuntime().SetNoise(meters);
}

QIRO_RUNTIME_API int32_t qiro_standin_push_frame(const TrackingFrame* frame) {
  return TheRuntime().Push(frame);
}

QIRO_RUNTIME_API int32_t qiro_standin_record_trace(const char* path) {
  return TheRuntime().RecordTrace(path);
}

QIRO_RUNTIME_API uint64_t qiro_standin_frames_delivered() {
  return TheRuntime().framesDelivered.load(std::memory_order_relaxed);
}

QIRO_RUNTIME_API uint64_t qiro_standin_haptic_pulses() {
  return TheRuntime().hapticPulses.load(std::memory_order_relaxed);
}

QIRO_RUNTIME_API uint64_t qiro_standin_game_begin_notices() {
  return TheRuntime().gameBeginNotices.load(std::memory_order_relaxed);
}

QIRO_RUNTIME_API uint64_t qiro_standin_game_over_notices() {
  return TheRuntime().gameOverNotices.load(std::memory_order_relaxed);
}

}  // extern "C"
