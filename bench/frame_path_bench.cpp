// The frame path: OnTrackingFrame through both controllers to a host whose
// slots do nothing, against the floor of copying one 380-byte frame and two
// 280-byte pose records; and the host's reads of pose and input state, alone
// and under a tracking thread writing at full speed, against a plain copy.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "allocation_counter.h"
#include "bench_report.h"
#include "frame_cases.h"
#include "live_settings.h"
#include "null_host.h"
#include "platform.h"
#include "qiro_pose_check.h"

namespace {

using quality::FrameCase;

quality::NullHost& Host() {
  static quality::NullHost host;
  return host;
}

void FrameFloor(benchmark::State& state) {
  const TrackingFrame source = quality::CaseFrame(FrameCase::kHandOver, false);
  vr::PoseRecord poses[2] = {};
  poses[0].position[0] = 1.0;
  TrackingFrame frameCopy;
  vr::PoseRecord poseCopies[2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&source);
    std::memcpy(&frameCopy, &source, sizeof frameCopy);
    benchmark::DoNotOptimize(&poses);
    std::memcpy(&poseCopies[0], &poses[0], sizeof poseCopies[0]);
    std::memcpy(&poseCopies[1], &poses[1], sizeof poseCopies[1]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(&frameCopy);
  benchmark::DoNotOptimize(&poseCopies);
}
BENCHMARK(FrameFloor)->Name("frame/floor");

void FramePathCase(benchmark::State& state, FrameCase c) {
  quality::FramePath path(Host().Context());
  const TrackingFrame frames[2] = {quality::CaseFrame(c, false), quality::CaseFrame(c, true)};
  for (int i = 0; i < 4; ++i) {
    path.Listener().OnTrackingFrame(&frames[i & 1]);
  }
  const uint64_t poses = Host().Poses();
  const uint64_t events = Host().Events();
  const uint64_t allocations = quality::AllocationCount();
  unsigned i = 0;
  for (auto _ : state) {
    path.Listener().OnTrackingFrame(&frames[i++ & 1u]);
  }
  const double frames_run = static_cast<double>(state.iterations());
  state.counters["allocs/frame"] =
      static_cast<double>(quality::AllocationCount() - allocations) / frames_run;
  state.counters["poses/frame"] = static_cast<double>(Host().Poses() - poses) / frames_run;
  state.counters["events/frame"] = static_cast<double>(Host().Events() - events) / frames_run;
}
BENCHMARK_CAPTURE(FramePathCase, unchanged, FrameCase::kUnchanged)->Name("frame/unchanged");
BENCHMARK_CAPTURE(FramePathCase, hand_over, FrameCase::kHandOver)->Name("frame/hand_over");
BENCHMARK_CAPTURE(FramePathCase, input_events, FrameCase::kInputEvents)->Name("frame/input_events");

// frame/hand_over with both hands' position and rotation offsets set, as the
// user's settings file sets them (worked out at Init): what they add per frame.
void FramePathOffsets(benchmark::State& state) {
  quality::FramePath path(Host().Context());
  qiro::Settings settings;
  settings.left = {{0.0f, 0.02f, 0.1f}, {30.0f, 0.0f, 0.0f}};
  settings.right = {{0.0f, -0.02f, 0.1f}, {30.0f, 10.0f, 0.0f}};
  const qiro::SettingsSnapshot snapshot = qiro::MakeSnapshot(settings);
  path.Listener().Configure(&snapshot);
  const TrackingFrame frames[2] = {quality::CaseFrame(FrameCase::kHandOver, false),
                                   quality::CaseFrame(FrameCase::kHandOver, true)};
  unsigned i = 0;
  for (auto _ : state) {
    path.Listener().OnTrackingFrame(&frames[i++ & 1u]);
  }
  path.Listener().Configure(qiro::DefaultSnapshot());
}
BENCHMARK(FramePathOffsets)->Name("frame/hand_over_offsets");

// frame/hand_over with both hands smoothed (the One Euro filter with its
// default parameters on position and rotation): what the filter adds per
// frame. The two frames alternate, so the filter always has a step to make.
void FramePathSmoothing(benchmark::State& state) {
  quality::FramePath path(Host().Context());
  qiro::Settings settings;
  settings.left.smoothing = true;
  settings.right.smoothing = true;
  const qiro::SettingsSnapshot snapshot = qiro::MakeSnapshot(settings);
  path.Listener().Configure(&snapshot);
  const TrackingFrame frames[2] = {quality::CaseFrame(FrameCase::kHandOver, false),
                                   quality::CaseFrame(FrameCase::kHandOver, true)};
  const uint64_t allocations = quality::AllocationCount();
  unsigned i = 0;
  for (auto _ : state) {
    path.Listener().OnTrackingFrame(&frames[i++ & 1u]);
  }
  state.counters["allocs/frame"] =
      static_cast<double>(quality::AllocationCount() - allocations) /
      static_cast<double>(state.iterations());
  path.Listener().Configure(qiro::DefaultSnapshot());
}
BENCHMARK(FramePathSmoothing)->Name("frame/hand_over_smoothing");

// What a frame pays for the loss check and for serving several delivering
// threads, each on its own: the clock read and store that date every frame,
// and the claim taken and given back when no other thread holds it (a
// std::mutex here, the figure the listener's atomic claim replaced).
void FrameClockStore(benchmark::State& state) {
  std::atomic<int64_t> lastFrame{0};
  for (auto _ : state) {
    lastFrame.store(qiro::platform::MonotonicMilliseconds(), std::memory_order_relaxed);
  }
  benchmark::DoNotOptimize(lastFrame.load());
}
BENCHMARK(FrameClockStore)->Name("frame/clock_and_store");

void FrameClaimUncontended(benchmark::State& state) {
  std::mutex claim;
  for (auto _ : state) {
    std::lock_guard<std::mutex> held(claim);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FrameClaimUncontended)->Name("frame/claim_uncontended");

// The pose check a frame makes for both hands before it hands them over:
// position and rotation, and the six velocity components at once.
void FramePoseCheck(benchmark::State& state) {
  const TrackingFrame frame = quality::CaseFrame(FrameCase::kHandOver, false);
  const QiroControllerRecord* hands[2] = {&frame.left, &frame.right};
  const float* velocities[2][2] = {{frame.leftVelocity, frame.leftAngularVelocity},
                                   {frame.rightVelocity, frame.rightAngularVelocity}};
  for (auto _ : state) {
    for (int h = 0; h < 2; ++h) {
      float position[3];
      float rotation[4];
      std::memcpy(position, hands[h]->position, sizeof position);
      std::memcpy(rotation, hands[h]->rotation, sizeof rotation);
      benchmark::DoNotOptimize(position);
      benchmark::DoNotOptimize(rotation);
      bool good = qiro::CheckPose(position, rotation) == qiro::PoseVerdict::kAccepted;
      good = qiro::AllFinite(velocities[h][0], velocities[h][1]) && good;
      benchmark::DoNotOptimize(good);
    }
  }
}
BENCHMARK(FramePoseCheck)->Name("frame/pose_check");

// The host's per-frame loss check while frames arrive (nothing to report).
void HostFrameCheck(benchmark::State& state) {
  quality::FramePath path(Host().Context());
  const TrackingFrame frame = quality::CaseFrame(FrameCase::kHandOver, false);
  path.Listener().OnTrackingFrame(&frame);
  for (auto _ : state) {
    path.Listener().CheckTracking();
  }
}
BENCHMARK(HostFrameCheck)->Name("host_frame/check_while_tracked");

// --- The host's reads ------------------------------------------------------

template <typename Record>
void PlainCopy(benchmark::State& state) {
  Record source{};
  Record copy;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&source);
    std::memcpy(&copy, &source, sizeof copy);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(&copy);
}
BENCHMARK_TEMPLATE(PlainCopy, vr::PoseRecord)->Name("read/pose_plain_copy");
BENCHMARK_TEMPLATE(PlainCopy, vr::InputStateRecord)->Name("read/input_plain_copy");

// Two frames whose poses and input states differ in every field the frame
// feeds, so that a record mixed from both shows.
TrackingFrame WriterFrame(bool second) {
  TrackingFrame frame = quality::CaseFrame(FrameCase::kInputEvents, second);
  const float f = second ? 2.0f : 1.0f;
  for (QiroControllerRecord* hand : {&frame.left, &frame.right}) {
    hand->position[0] = f;
    hand->position[1] = f;
    hand->position[2] = f;
    for (float& r : hand->rotation) {
      r = f;
    }
  }
  for (float* v : {frame.leftVelocity, frame.rightVelocity, frame.leftAngularVelocity,
                   frame.rightAngularVelocity}) {
    v[0] = v[1] = v[2] = f;
  }
  return frame;
}

struct Records {
  vr::PoseRecord pose[2];
  vr::InputStateRecord input[2];
};

// Records that each writer frame leads to (packet numbers aside).
Records ExpectedRecords() {
  quality::NullHost host;
  quality::FramePath path(host.Context());
  Records records;
  vr::IVRControllerComponent* component = static_cast<vr::IVRControllerComponent*>(
      path.Left().FindComponent(vr::kControllerComponentVersion));
  for (int k = 0; k < 2; ++k) {
    const TrackingFrame frame = WriterFrame(k == 1);
    path.Listener().OnTrackingFrame(&frame);
    records.pose[k] = vr::CurrentPoseOf(path.Left());
    records.input[k] = vr::CurrentInputStateOf(*component);
  }
  return records;
}

bool SameInput(const vr::InputStateRecord& a, const vr::InputStateRecord& b) {
  return std::memcmp(&a.pressedButtons, &b.pressedButtons,
                     sizeof a - offsetof(vr::InputStateRecord, pressedButtons)) == 0;
}

enum class Reads { kPose, kInput };

// state.range(0): 1 with a writer thread at full speed. state.range(1): 1 to
// check every record read against the two whole ones.
void HostRead(benchmark::State& state, Reads reads) {
  static const Records expected = ExpectedRecords();
  quality::FramePath path(Host().Context());
  vr::IVRControllerComponent* component = static_cast<vr::IVRControllerComponent*>(
      path.Left().FindComponent(vr::kControllerComponentVersion));
  const TrackingFrame frames[2] = {WriterFrame(false), WriterFrame(true)};
  path.Listener().OnTrackingFrame(&frames[0]);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> writes{0};
  std::thread writer;
  if (state.range(0) != 0) {
    writer = std::thread([&] {
      uint64_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        path.Listener().OnTrackingFrame(&frames[++n & 1u]);
      }
      writes.store(n);
    });
  }
  const bool check = state.range(1) != 0;
  uint64_t torn = 0;
  for (auto _ : state) {
    if (reads == Reads::kPose) {
      const vr::PoseRecord pose = vr::CurrentPoseOf(path.Left());
      benchmark::DoNotOptimize(&pose);
      if (check && std::memcmp(&pose, &expected.pose[0], sizeof pose) != 0 &&
          std::memcmp(&pose, &expected.pose[1], sizeof pose) != 0) {
        ++torn;
      }
    } else {
      const vr::InputStateRecord input = vr::CurrentInputStateOf(*component);
      benchmark::DoNotOptimize(&input);
      if (check && !SameInput(input, expected.input[0]) && !SameInput(input, expected.input[1])) {
        ++torn;
      }
    }
  }
  stop.store(true);
  if (writer.joinable()) {
    writer.join();
  }
  if (check) {
    state.counters["torn"] = static_cast<double>(torn);
  }
  if (state.range(0) != 0) {
    state.counters["writes/s"] =
        benchmark::Counter(static_cast<double>(writes.load()), benchmark::Counter::kIsRate);
  }
}
BENCHMARK_CAPTURE(HostRead, pose, Reads::kPose)
    ->Name("read/pose")
    ->ArgNames({"writer", "checked"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseRealTime();
BENCHMARK_CAPTURE(HostRead, input, Reads::kInput)
    ->Name("read/input")
    ->ArgNames({"writer", "checked"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  quality::CollectingReporter reporter;
  if (!quality::RunBenchmarks(&argc, argv, &reporter)) {
    return 1;
  }

  quality::PrintRatioHeading();
  quality::PrintRatio(reporter, "frame: unchanged (nothing handed over)", "frame/unchanged",
                      "frame/floor");
  quality::PrintRatio(reporter, "frame: both hands, no input change", "frame/hand_over",
                      "frame/floor", 5.0);
  quality::PrintRatio(reporter, "frame: both hands with input events", "frame/input_events",
                      "frame/floor");
  quality::PrintRatio(reporter, "CurrentPose alone", "read/pose/writer:0/checked:0",
                      "read/pose_plain_copy");
  quality::PrintRatio(reporter, "CurrentPose under a full-speed writer",
                      "read/pose/writer:1/checked:0", "read/pose_plain_copy");
  quality::PrintRatio(reporter, "CurrentInputState alone", "read/input/writer:0/checked:0",
                      "read/input_plain_copy");
  quality::PrintRatio(reporter, "CurrentInputState under a full-speed writer",
                      "read/input/writer:1/checked:0", "read/input_plain_copy");
  for (const char* name : {"frame/clock_and_store", "frame/claim_uncontended", "frame/pose_check",
                           "host_frame/check_while_tracked"}) {
    std::printf("%-44s per call: %.1f ns\n", name, reporter.Nanoseconds(name));
  }
  for (const char* name : {"frame/unchanged", "frame/hand_over", "frame/input_events"}) {
    std::printf("%-44s allocations per frame: %g\n", name, reporter.Counter(name, "allocs/frame"));
  }
  for (const char* name : {"read/pose/writer:1/checked:1", "read/input/writer:1/checked:1"}) {
    std::printf("%-44s torn records: %g\n", name, reporter.Counter(name, "torn"));
  }
  return 0;
}
