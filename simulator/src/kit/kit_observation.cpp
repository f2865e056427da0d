/*
 * Records under one mutex what the kit delivers across its callback boundary. Frames come in
 * through the static sinks OnFrame and OnStandinFrame, which cast the opaque self pointer back and
 * call Frame; pulses come in through OnPulse. Frame stamps each frame with its time and thread,
 * judges both hands' poses and updates the counters. Between Record and StopRecording it also
 * appends a trace record, and it then wakes any WaitForFrames caller. The read-side accessors take
 * the same mutex and return counts or copies, so another thread can call them while deliveries go
 * on.
 */
#include "kit/kit_observation.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "file_open.h"
#include "kit/kit_guard.h"
#include "qiro_pose_check.h"
#include "qiro_trace_format.h"

namespace sim {

// Any error code StopRecording returns is dropped here; call StopRecording explicitly to learn
// whether the trace is whole.
KitObservation::~KitObservation() { StopRecording(); }

void KitObservation::OnFrame(void* self, const TrackingFrame* frame, bool afterClose) {
  // A null object or frame is ignored, so a sink registered without its object does nothing.
  if (self != nullptr && frame != nullptr) {
    static_cast<KitObservation*>(self)->Frame(*frame, afterClose);
  }
}

// The stand-in stops its delivery within close_Qiro_ZeroMQ.
void KitObservation::OnStandinFrame(void* self, const TrackingFrame* frame) {
  OnFrame(self, frame, false);
}

void KitObservation::OnPulse(void* self, int32_t hand, int32_t strength) {
  if (self == nullptr) {
    return;
  }
  auto* observation = static_cast<KitObservation*>(self);
  KitPulse pulse;
  // The time is taken before the lock, so pulses_ holds pulses in the order they got the lock,
  // which need not be the order of their times.
  pulse.time = KitClock::now();
  pulse.hand = hand;
  pulse.strength = strength;
  std::lock_guard<std::mutex> lock(observation->mutex_);
  observation->pulses_.push_back(pulse);
}

void KitObservation::Frame(const TrackingFrame& frame, bool afterClose) {
  KitFrame seen;
  seen.time = KitClock::now();
  // This is a hash of the standard library's thread id, comparable only within the process;
  // systemThread holds the id that DeliveringThreadRuns probes.
  seen.thread = static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  seen.systemThread = KitThreadId();
  for (int k = 0; k < 3; ++k) {
    seen.head[k] = frame.headPosition[k];
  }
  seen.turned = frame.turnAround != 0;
  seen.afterClose = afterClose;
  // Index 0 is the left record and index 1 the right, which matches the hand index RefusedPoses
  // takes.
  const QiroControllerRecord* records[2] = {&frame.left, &frame.right};
  for (int hand = 0; hand < 2; ++hand) {
    float position[3];
    float rotation[4];
    std::memcpy(position, records[hand]->position, sizeof position);
    std::memcpy(rotation, records[hand]->rotation, sizeof rotation);
    // Any verdict other than kAccepted counts as refused.
    seen.refused[hand] = qiro::CheckPose(position, rotation) != qiro::PoseVerdict::kAccepted;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(seen);
    // frames_ keeps every frame. whileActive_ counts only frames after ControllersActive and
    // before close, and refused_ skips after-close frames.
    whileActive_ += active_ && !afterClose ? 1 : 0;
    afterClose_ += afterClose ? 1 : 0;
    if (!afterClose) {
      refused_[0] += seen.refused[0] ? 1 : 0;
      refused_[1] += seen.refused[1] ? 1 : 0;
    }
    // After-close frames are never traced.
    if (trace_ != nullptr && !afterClose) {
      // The first traced frame sets time zero and is written as 0 µs; a frame 11.1 ms later is
      // written as 11100.
      if (!traceStarted_) {
        traceStart_ = seen.time;
        traceStarted_ = true;
      }
      unsigned char record[kQiroTraceRecordSize];
      const auto micro =
          std::chrono::duration_cast<std::chrono::microseconds>(seen.time - traceStart_).count();
      // A negative offset is clamped to 0. It can occur because a frame from another thread,
      // stamped before the lock, may be written after a later-stamped one.
      qiro_standin::WriteRecord(record, static_cast<uint64_t>(micro < 0 ? 0 : micro), frame);
      // errno is cleared so that a short write which leaves errno untouched reports EIO rather
      // than a stale value; only the first failure is kept.
      errno = 0;
      if (std::fwrite(record, 1, sizeof record, trace_) != sizeof record && traceError_ == 0) {
        traceError_ = errno != 0 ? errno : EIO;
      }
    }
  }
  arrived_.notify_all();
}

bool KitObservation::Record(const std::string& path) {
  // The file is opened and its header written before the lock is taken, so creating the file does
  // not hold up frame delivery.
  std::FILE* file = os::OpenFile(path, "wb");
  if (file == nullptr) {
    return false;
  }
  unsigned char header[kQiroTraceHeaderSize];
  qiro_standin::WriteHeader(header);
  errno = 0;
  const bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  // A failed header write still returns true; the error is reported later by StopRecording.
  const int error = written ? 0 : (errno != 0 ? errno : EIO);
  std::lock_guard<std::mutex> lock(mutex_);
  trace_ = file;
  traceError_ = error;
  // Resetting traceStarted_ makes the next traced frame the time origin of this trace.
  traceStarted_ = false;
  return true;
}

int KitObservation::StopRecording() {
  std::FILE* file = nullptr;
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // trace_ is detached under the lock before the flush and close, so Frame can no longer write
    // to a file that is being closed; the slow flush and close then run outside the lock.
    file = trace_;
    trace_ = nullptr;
    error = traceError_;
  }
  if (file != nullptr) {
    // A buffered write fails only here, when the last of it reaches the disk.
    errno = 0;
    // The first error wins: a write error already recorded by Frame takes precedence over flush or
    // close errors.
    if (std::fflush(file) != 0 && error == 0) {
      error = errno != 0 ? errno : EIO;
    }
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) {
      error = errno != 0 ? errno : EIO;
    }
  }
  return error;
}

void KitObservation::ControllersActive() {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = true;
}

uint64_t KitObservation::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

uint64_t KitObservation::FramesWhileActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return whileActive_;
}

uint64_t KitObservation::FramesAfterClose() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return afterClose_;
}

uint64_t KitObservation::Pulses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pulses_.size();
}

uint64_t KitObservation::RefusedPoses(int hand) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_[hand];
}

bool KitObservation::Turned() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the newest frame's flag counts.
  return !frames_.empty() && frames_.back().turned;
}

bool KitObservation::LastFrame(KitClock::time_point* time) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frames_.empty()) {
    return false;
  }
  // Frames from several threads may be recorded a hair out of order.
  KitClock::time_point last = frames_.back().time;
  // At most the last 8 frames are scanned: with 3 frames all 3 are scanned; with 20, indices 12 to
  // 19.
  const size_t look = frames_.size() < 8 ? frames_.size() : 8;
  for (size_t i = frames_.size() - look; i < frames_.size(); ++i) {
    last = frames_[i].time > last ? frames_[i].time : last;
  }
  *time = last;
  return true;
}

void KitObservation::WaitForFrames(uint64_t frames, KitClock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is rechecked on every wake-up. With frames == 0 it never holds, so the call
  // returns only at the deadline.
  arrived_.wait_until(lock, deadline,
                      [this, frames] { return frames > 0 && frames_.size() >= frames; });
}

bool KitObservation::DeliveringThreadRuns() const {
  // The ids are copied under the lock and probed outside it. The set makes each thread probed
  // once, and id 0 (unknown) is skipped.
  std::set<uint64_t> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const KitFrame& frame : frames_) {
      threads.insert(frame.systemThread);
    }
  }
  for (uint64_t thread : threads) {
    if (thread != 0 && KitThreadRuns(thread)) {
      return true;
    }
  }
  return false;
}

std::vector<KitFrame> KitObservation::TakeFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller may use it while frames keep arriving.
  return frames_;
}

std::vector<KitPulse> KitObservation::TakePulses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pulses_;
}

}  // namespace sim
