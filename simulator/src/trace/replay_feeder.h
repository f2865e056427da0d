// Replays a trace's frames on a thread of its own at the trace's pace, and
// stops within a frame's time when told to, however long the gap to the next
// record.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "stoppable_thread.h"
#include "trace/trace_reader.h"
#include "wait_timer.h"

namespace sim {

class ReplayFeeder {
 public:
  // Hands one frame on; false ends the replay (the link is gone).
  using Push = std::function<bool(const TrackingFrame& frame)>;
  // Gives the next record; false at the trace's end.
  using Next = std::function<bool(TraceRecord* record)>;
  // Waits until `seconds` after the replay's start; false when stopped first.
  using Wait = std::function<bool(double seconds)>;

  ReplayFeeder() = default;
  ~ReplayFeeder() { Stop(); }
  ReplayFeeder(const ReplayFeeder&) = delete;
  ReplayFeeder& operator=(const ReplayFeeder&) = delete;

  // Starts pushing `records` (which must outlive the replay): the first at
  // once, each later one at its time after the first divided by `speed`
  // (0: back to back). Times count from the first record, whatever its own.
  // False when the system refused the thread: nothing is pushed then.
  bool Start(const std::vector<TraceRecord>* records, double speed, Push push);
  // The same with the records read one at a time as the replay goes (a
  // trace streamed from its file); `next` is called on the replay's thread.
  bool Start(Next next, double speed, Push push);

  // Tests: the replay's waits go to `wait` instead of the clock (set before
  // Start; null restores the clock).
  void SetWaitForTests(Wait wait) { testWait_ = std::move(wait); }

  // Ends the replay and waits for its thread: at most the push in progress
  // and a frame's time of waiting.
  void Stop();

  // True once the replay has pushed its last frame or was stopped.
  bool Done() const { return done_.load(); }
  uint64_t Pushed() const { return pushed_.load(); }

  // The gaps between records are waited out in pieces no longer than this
  // (a frame's time at 90 Hz), the last one with the fine timer.
  static constexpr double kStopWithinSeconds = 1.0 / 90.0;

 private:
  void Run(const Next& next, double speed, const Push& push);
  // Waits until `due`; false when stopped first.
  bool WaitUntil(std::chrono::steady_clock::time_point due);

  Wait testWait_;
  os::WaitTimer timer_;  // the replay thread's
  os::StoppableThread thread_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> pushed_{0};
};

}  // namespace sim
