#include "trace/replay_feeder.h"

#include <chrono>

#include <algorithm>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// A gap longer than this (about 30 years) is waited as this: the clock's
// time points would overflow beyond it.
constexpr double kLongestGapSeconds = 1e9;

}  // namespace

bool ReplayFeeder::Start(const std::vector<TraceRecord>* records, double speed, Push push) {
  size_t index = 0;
  return Start(
      [records, index](TraceRecord* record) mutable {
        if (index >= records->size()) {
          return false;
        }
        *record = (*records)[index++];
        return true;
      },
      speed, std::move(push));
}

bool ReplayFeeder::Start(Next next, double speed, Push push) {
  Stop();
  done_ = false;
  pushed_ = 0;
  if (!thread_.Start([this, next, speed, push] { Run(next, speed, push); })) {
    done_ = true;
    return false;
  }
  return true;
}

void ReplayFeeder::Stop() { thread_.Stop(); }

bool ReplayFeeder::WaitUntil(Clock::time_point due) {
  const auto piece = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(kStopWithinSeconds));
  // The long part of a gap waits for a stop, which ends it at once.
  if (thread_.WaitForStop(due - piece)) {
    return false;
  }
  // The last piece on the fine timer, for the pace; a stop then waits for it.
  timer_.SleepUntil(due);
  return !thread_.StopAsked();
}

void ReplayFeeder::Run(const Next& next, double speed, const Push& push) {
  const Clock::time_point start = Clock::now();
  const Wait wait = testWait_ ? testWait_ : [this, start](double seconds) {
    return WaitUntil(start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds)));
  };
  bool haveFirst = false;
  uint64_t first = 0;
  TraceRecord record;
  while (!thread_.StopAsked() && next(&record)) {
    if (!haveFirst) {
      haveFirst = true;
      first = record.timeMicroseconds;
    }
    if (speed > 0.0) {
      const uint64_t since = record.timeMicroseconds > first ? record.timeMicroseconds - first : 0;
      const double seconds = std::min(static_cast<double>(since) / 1e6 / speed, kLongestGapSeconds);
      if (!wait(seconds)) {
        break;
      }
    }
    if (!push(record.frame)) {
      break;
    }
    pushed_.fetch_add(1);
  }
  done_ = true;
}

}  // namespace sim
