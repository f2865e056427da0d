#include "replay_feeder.h"

#include <chrono>

#include <algorithm>
#include <utility>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// A gap longer than this (about 30 years) is waited as this: the clock's
// time points would overflow beyond it.
constexpr double kLongestGapSeconds = 1e9;

}  // namespace

bool ReplayFeeder::Start(const std::vector<TraceRecord>* records, double speed, Push push) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  done_ = false;
  pushed_ = 0;
  records_ = records;
  speed_ = speed;
  push_ = std::move(push);
  thread_ = os::StartThread(&ReplayFeeder::RunThread, this);
  if (thread_ == nullptr) {
    done_ = true;
    return false;
  }
  return true;
}

void ReplayFeeder::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_ != nullptr) {
    os::JoinThread(thread_);
    thread_ = nullptr;
  }
}

bool ReplayFeeder::WaitUntil(Clock::time_point due) {
  const auto piece = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(kStopWithinSeconds));
  {
    // The long part of a gap on the condition, which a stop ends at once.
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_until(lock, due - piece, [this] { return stop_; })) {
      return false;
    }
  }
  // The last piece on the fine timer, for the pace; a stop then waits for it.
  timer_.SleepUntil(due);
  std::lock_guard<std::mutex> lock(mutex_);
  return !stop_;
}

void ReplayFeeder::RunThread(void* feeder) { static_cast<ReplayFeeder*>(feeder)->Run(); }

void ReplayFeeder::Run() {
  const std::vector<TraceRecord>* records = records_;
  const double speed = speed_;
  const Push& push = push_;
  const Clock::time_point start = Clock::now();
  const uint64_t first = records->empty() ? 0 : records->front().timeMicroseconds;
  for (const TraceRecord& record : *records) {
    if (speed > 0.0) {
      const uint64_t since = record.timeMicroseconds > first ? record.timeMicroseconds - first : 0;
      const double seconds = std::min(static_cast<double>(since) / 1e6 / speed, kLongestGapSeconds);
      if (!WaitUntil(start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds)))) {
        break;
      }
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) {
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
