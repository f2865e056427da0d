// The stand-in qiroRuntime as the driver meets it: frames one at a time on a
// thread of the runtime's own, none after close; pushed frames; trace record
// and replay; the synthetic motion; the observer and counters.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qiro_standin.h"
#include "trace_bytes.h"

namespace {

using namespace std::chrono_literals;

// Waits are for counts and events; this limit only turns a hang into a
// failure message, so it is generous.
constexpr std::chrono::milliseconds kSafetyLimit = 3min;

// Keeps every frame it receives and notices overlapping calls.
class CollectingListener final : public IQIROZQMEvent {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void OnTrackingFrame(const TrackingFrame* frame) override {
    if (inside_.exchange(true)) {
      overlapped_ = true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back(*frame);
      threads_.push_back(std::this_thread::get_id());
    }
    if (slow_) {
      std::this_thread::sleep_for(1ms);
    }
    inside_ = false;
    count_.fetch_add(1);
  }

  bool WaitFor(size_t frames) const {
    const auto end = std::chrono::steady_clock::now() + kSafetyLimit;
    while (count_.load() < frames) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::vector<TrackingFrame> Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  size_t Count() const { return count_.load(); }
  bool Inside() const { return inside_.load(); }
  bool Overlapped() const { return overlapped_.load(); }
  void SetSlow(bool slow) { slow_ = slow; }

 private:
  mutable std::mutex mutex_;
  std::vector<TrackingFrame> frames_;
  std::vector<std::thread::id> threads_;
  std::atomic<size_t> count_{0};
  std::atomic<bool> inside_{false};
  std::atomic<bool> overlapped_{false};
  std::atomic<bool> slow_{false};
};

// A frame whose every used field tells its number.
TrackingFrame NumberedFrame(int n) {
  TrackingFrame frame;
  std::memset(&frame, 0, sizeof frame);
  frame.left.position[0] = static_cast<float>(n);
  frame.right.buttons = n;
  frame.headPosition[1] = static_cast<float>(n) * 0.5f;
  frame.turnAround = static_cast<uint8_t>(n & 1);
  frame.leftAngularVelocity[2] = static_cast<float>(n) * 0.25f;
  frame.reserved356[23] = static_cast<uint8_t>(n);
  return frame;
}

std::string TempPath(const std::string& name) {
  // Beside the test program's working directory, which ctest gives each build.
  return "standin_test_" + name;
}

class StandinRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEventListener(&listener);
    qiro_standin_set_rate(90.0);
  }
  void TearDown() override {
    qiro_standin_set_frame_observer(nullptr, nullptr);
    qiro_standin_set_observer(nullptr, nullptr);
    close_Qiro_ZeroMQ();
    qiro_standin_set_noise(0.0);
    qiro_standin_record_trace(nullptr);
    SetEventListener(nullptr);
  }
  CollectingListener listener;
};

TEST_F(StandinRuntime, DeliversOneFrameAtATimeOnItsOwnThreadAndNoneAfterClose) {
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0.0);  // as fast as the listener takes them
  listener.SetSlow(true);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_TRUE(listener.WaitFor(30));
  close_Qiro_ZeroMQ();
  EXPECT_FALSE(listener.Inside()) << "close returned while the listener ran";
  const size_t atClose = listener.Count();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener.Count(), atClose) << "frames arrived after close";
  EXPECT_FALSE(listener.Overlapped());

  const std::vector<std::thread::id> threads = listener.Threads();
  ASSERT_FALSE(threads.empty());
  for (const std::thread::id& id : threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, threads.front()) << "one delivery thread per link";
  }
}

TEST_F(StandinRuntime, OpenAndCloseCyclesWhileStreaming) {
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0.0);
  for (int cycle = 0; cycle < 20; ++cycle) {
    ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
    open_Qiro_ZeroMQ();  // a second open keeps the one link
    std::this_thread::sleep_for(2ms);
    close_Qiro_ZeroMQ();
    const size_t atClose = listener.Count();
    close_Qiro_ZeroMQ();  // a second close is harmless
    std::this_thread::sleep_for(1ms);
    ASSERT_EQ(listener.Count(), atClose);
  }
  EXPECT_FALSE(listener.Overlapped());
}

// On its first frame, pushes a frame, closes the link and opens a new one for
// `next`, all from inside its own call, as a driver may when it reconnects
// while a frame is delivered.
class ReconnectingListener final : public IQIROZQMEvent {
 public:
  explicit ReconnectingListener(IQIROZQMEvent* next) : next_(next) {}
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void OnTrackingFrame(const TrackingFrame* frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (acted_) {
      ++framesAfter_;
      return;
    }
    thread_ = std::this_thread::get_id();
    pushAnswer_ = qiro_standin_push_frame(frame);
    closeAnswer_ = close_Qiro_ZeroMQ();
    SetEventListener(next_);
    openAnswer_ = open_Qiro_ZeroMQ();
    acted_ = true;
    changed_.notify_all();
  }
  bool WaitUntilActed() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kSafetyLimit, [this] { return acted_; });
  }
  struct Answers {
    int32_t push, close, open;
    int framesAfter;
    std::thread::id thread;
  };
  Answers Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {pushAnswer_, closeAnswer_, openAnswer_, framesAfter_, thread_};
  }

 private:
  IQIROZQMEvent* next_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool acted_ = false;
  int32_t pushAnswer_ = 1;
  int32_t closeAnswer_ = 1;
  int32_t openAnswer_ = 1;
  int framesAfter_ = 0;
  std::thread::id thread_;
};

// The delivery thread cannot push to itself (it would wait for itself); a
// close from inside the listener returns at once and ends that link for good,
// even when a new link is opened before the listener returns: the new link's
// frames come from one new thread, never from the old one too.
TEST_F(StandinRuntime, TheListenerCanCloseAndReopenTheLinkFromInsideItsOwnCall) {
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0.0);
  ReconnectingListener reconnecting(&listener);
  SetEventListener(&reconnecting);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_TRUE(reconnecting.WaitUntilActed()) << "no frame reached the listener";
  ASSERT_TRUE(listener.WaitFor(200));
  close_Qiro_ZeroMQ();

  const ReconnectingListener::Answers answers = reconnecting.Get();
  EXPECT_EQ(answers.push, -1) << "a push from the delivery thread itself";
  EXPECT_EQ(answers.close, 0);
  EXPECT_EQ(answers.open, 0);
  EXPECT_EQ(answers.framesAfter, 0) << "the closed link delivered to its old listener";
  EXPECT_FALSE(listener.Overlapped());
  const std::vector<std::thread::id> threads = listener.Threads();
  ASSERT_FALSE(threads.empty());
  for (const std::thread::id& id : threads) {
    EXPECT_NE(id, answers.thread) << "the closed link's thread delivered on the new link";
    EXPECT_EQ(id, threads.front()) << "one delivery thread per link";
  }
}

TEST_F(StandinRuntime, PushedFramesArriveInOrderAndPushWaitsForTheListener) {
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  const TrackingFrame early = NumberedFrame(99);
  EXPECT_EQ(qiro_standin_push_frame(&early), -1) << "push before open";

  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  listener.SetSlow(true);
  for (int n = 1; n <= 5; ++n) {
    const TrackingFrame frame = NumberedFrame(n);
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
    // The listener has returned from this frame when push returns.
    ASSERT_EQ(listener.Count(), static_cast<size_t>(n));
    EXPECT_FALSE(listener.Inside());
  }
  const std::vector<TrackingFrame> frames = listener.Frames();
  for (int n = 1; n <= 5; ++n) {
    const TrackingFrame expected = NumberedFrame(n);
    EXPECT_EQ(std::memcmp(&frames[static_cast<size_t>(n - 1)], &expected, sizeof expected), 0) << n;
  }
  close_Qiro_ZeroMQ();
  EXPECT_EQ(qiro_standin_push_frame(&early), -1) << "push after close";
  EXPECT_EQ(qiro_standin_push_frame(nullptr), -1);
}

TEST_F(StandinRuntime, PushersOnSeveralThreadsEachGetTheirFrameDelivered) {
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  std::vector<std::thread> pushers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    pushers.emplace_back([t, &failures] {
      for (int i = 0; i < 25; ++i) {
        const TrackingFrame frame = NumberedFrame(t * 100 + i);
        if (qiro_standin_push_frame(&frame) != 0) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& pusher : pushers) {
    pusher.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(listener.Count(), 100u);
  EXPECT_FALSE(listener.Overlapped());
}

TEST_F(StandinRuntime, CloseReleasesAPusherThatIsWaiting) {
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  // A listener that is slow enough for close to come while frames are queued.
  listener.SetSlow(true);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  std::atomic<bool> running{true};
  std::promise<void> returned;
  std::thread pusher([&running, &returned] {
    const TrackingFrame frame = NumberedFrame(1);
    while (running.load() && qiro_standin_push_frame(&frame) == 0) {
    }
    returned.set_value();
  });
  ASSERT_TRUE(listener.WaitFor(3));
  close_Qiro_ZeroMQ();
  running = false;
  if (returned.get_future().wait_for(kSafetyLimit) != std::future_status::ready) {
    ADD_FAILURE() << "close left a pusher waiting";
    std::_Exit(1);  // the stuck thread can be neither joined nor left behind
  }
  pusher.join();
}

// Holds the first frame it receives until it is let go (or, so that a fault
// ends in a message rather than a hang, until twice the safety limit has
// passed: the test's own wait gives up first).
class HoldingListener final : public IQIROZQMEvent {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void OnTrackingFrame(const TrackingFrame*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 2 * kSafetyLimit, [this] { return released_; });
  }
  bool WaitUntilInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kSafetyLimit, [this] { return inside_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
};

// A push whose frame is with the listener when close comes returns -1, the
// failure its contract names for a link that is not open: its frame was
// not handed over before the link closed.
TEST_F(StandinRuntime, APushCutShortByCloseFails) {
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  HoldingListener holding;
  SetEventListener(&holding);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  std::promise<int32_t> result;
  std::future<int32_t> pushed = result.get_future();
  std::thread pusher([&result] {
    const TrackingFrame frame = NumberedFrame(1);
    result.set_value(qiro_standin_push_frame(&frame));
  });
  const bool inside = holding.WaitUntilInside();
  // close waits for the listener, which holds the frame until the push has
  // returned: the push can only learn of the close, not of a delivery.
  std::thread closer([] { close_Qiro_ZeroMQ(); });
  const bool returned = inside && pushed.wait_for(kSafetyLimit) == std::future_status::ready;
  holding.Release();
  closer.join();
  pusher.join();
  SetEventListener(&listener);
  ASSERT_TRUE(inside) << "the pushed frame never reached the listener";
  EXPECT_TRUE(returned) << "the push went on waiting after close";
  EXPECT_EQ(pushed.get(), -1) << "a push cut short by close";
}

TEST_F(StandinRuntime, RecordedTraceReplaysFrameForFrame) {
  const std::string path = TempPath("replay.trace");
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  ASSERT_EQ(qiro_standin_record_trace(path.c_str()), 0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  for (int n = 0; n < 40; ++n) {
    const TrackingFrame frame = NumberedFrame(n);
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  }
  close_Qiro_ZeroMQ();
  ASSERT_EQ(qiro_standin_record_trace(nullptr), 0);
  const std::vector<TrackingFrame> recorded = listener.Frames();
  ASSERT_EQ(recorded.size(), 40u);

  // Replayed twice, at full speed and at the recorded pace.
  for (double rate : {0.0, 90.0}) {
    CollectingListener replay;
    SetEventListener(&replay);
    ASSERT_EQ(qiro_standin_configure(("trace:" + path).c_str()), 0);
    qiro_standin_set_rate(rate);
    ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
    ASSERT_TRUE(replay.WaitFor(40)) << "rate " << rate;
    std::this_thread::sleep_for(20ms);
    close_Qiro_ZeroMQ();
    const std::vector<TrackingFrame> frames = replay.Frames();
    ASSERT_EQ(frames.size(), 40u) << "the replay stops at the trace's end";
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(std::memcmp(&frames[i], &recorded[i], sizeof frames[i]), 0) << "frame " << i;
    }
  }
  SetEventListener(&listener);
  std::remove(path.c_str());
}

// Two recordings one after the other: each is a file of its own whose times
// count from its own first frame, and each is closed when it ends (Windows
// removes no file that is still open).
TEST_F(StandinRuntime, EachRecordingStartsAtTimeZeroAndIsClosedWhenItEnds) {
  const std::string first = TempPath("first.trace"), second = TempPath("second.trace");
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_EQ(qiro_standin_record_trace(first.c_str()), 0);
  for (int n = 0; n < 3; ++n) {
    const TrackingFrame frame = NumberedFrame(n);
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  }
  // The clock moves on (by at least 2 ms) before the second recording starts.
  const auto moved = std::chrono::steady_clock::now() + 2ms;
  while (std::chrono::steady_clock::now() < moved) {
    std::this_thread::yield();
  }
  ASSERT_EQ(qiro_standin_record_trace(second.c_str()), 0);
  for (int n = 3; n < 5; ++n) {
    const TrackingFrame frame = NumberedFrame(n);
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  }
  ASSERT_EQ(qiro_standin_record_trace(nullptr), 0);
  close_Qiro_ZeroMQ();

  for (const std::string& path : {first, second}) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    unsigned char bytes[24] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    ASSERT_EQ(got, sizeof bytes) << path;
    uint64_t firstTime = 0;
    for (int i = 7; i >= 0; --i) {
      firstTime = firstTime << 8 | bytes[16 + i];  // the first record's time, little-endian
    }
    EXPECT_EQ(firstTime, 0u) << path;
    EXPECT_EQ(std::remove(path.c_str()), 0) << path << " is still open";
  }
}

// A trace file written by hand, so the format itself is pinned down: frames
// 1 ms apart.
std::vector<unsigned char> HandMadeTrace(int frames, bool cutLastRecord) {
  std::vector<uint64_t> times;
  for (int n = 0; n < frames; ++n) {
    times.push_back(static_cast<uint64_t>(n) * 1000);
  }
  std::vector<unsigned char> bytes = test_support::TraceBytes(
      times, [](size_t i) { return NumberedFrame(static_cast<int>(i) + 1); });
  if (cutLastRecord) {
    bytes.resize(bytes.size() - 100);
  }
  return bytes;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

TEST_F(StandinRuntime, TraceFilesAreCheckedAndACutOffRecordIsDropped) {
  const std::string path = TempPath("handmade.trace");
  ASSERT_TRUE(WriteFile(path, HandMadeTrace(5, true)));
  ASSERT_EQ(qiro_standin_configure(("trace:" + path).c_str()), 0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_TRUE(listener.WaitFor(4));
  std::this_thread::sleep_for(30ms);
  close_Qiro_ZeroMQ();
  const std::vector<TrackingFrame> frames = listener.Frames();
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const TrackingFrame expected = NumberedFrame(static_cast<int>(i) + 1);
    EXPECT_EQ(std::memcmp(&frames[i], &expected, sizeof expected), 0) << i;
  }

  struct BadTrace {
    const char* what;
    size_t offset;
    unsigned char value;
  };
  const BadTrace cases[] = {
      {"magic", 0, 'X'},
      {"version", 8, 2},
      {"frame size", 12, 0},
  };
  for (const BadTrace& bad : cases) {
    std::vector<unsigned char> bytes = HandMadeTrace(2, false);
    bytes[bad.offset] = bad.value;
    ASSERT_TRUE(WriteFile(path, bytes));
    EXPECT_EQ(qiro_standin_configure(("trace:" + path).c_str()), -1) << bad.what;
  }
  ASSERT_TRUE(WriteFile(path, std::vector<unsigned char>(10, 0)));
  EXPECT_EQ(qiro_standin_configure(("trace:" + path).c_str()), -1) << "short header";
  std::remove(path.c_str());

  EXPECT_EQ(qiro_standin_configure(("trace:" + TempPath("missing.trace")).c_str()), -1);
  EXPECT_EQ(qiro_standin_configure("trace:"), -1);
  EXPECT_EQ(qiro_standin_configure("Synthetic"), -1);
  EXPECT_EQ(qiro_standin_configure(nullptr), -1);
  EXPECT_EQ(qiro_standin_record_trace("no/such/folder/x.trace"), ENOENT);
}

// A recording that cannot reach its file in full (a full disk) says so when
// it ends, with the system's error number; nothing is appended after the
// first failure.
TEST_F(StandinRuntime, ARecordingThatCannotBeWrittenSaysSoWhenItEnds) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) {
    GTEST_SKIP() << "no /dev/full here (the Windows build's full disk is qiro_sim.outputs')";
  }
  std::fclose(full);
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_EQ(qiro_standin_record_trace("/dev/full"), 0);  // the header waits in the buffer
  for (int n = 0; n < 30; ++n) {  // more than a buffer's worth
    const TrackingFrame frame = NumberedFrame(n);
    ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  }
  EXPECT_EQ(qiro_standin_record_trace(nullptr), ENOSPC);
  EXPECT_EQ(qiro_standin_record_trace(nullptr), 0) << "nothing is being recorded any more";
  close_Qiro_ZeroMQ();
}

// A trace's times count from its first record: one whose first record lies
// days in starts at once, and closing the link during a gap of days ends
// the replay at once.
TEST_F(StandinRuntime, ATraceStartsAtItsFirstRecordAndCloseEndsAGap) {
  const uint64_t kDays = 1000000ull * 86400 * 10;
  const std::string path = TempPath("late.trace");
  ASSERT_TRUE(
      WriteFile(path, test_support::TraceBytes({kDays, kDays + 1000, 2 * kDays}, [](size_t i) {
                  return NumberedFrame(static_cast<int>(i) + 1);
                })));
  ASSERT_EQ(qiro_standin_configure(("trace:" + path).c_str()), 0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_TRUE(listener.WaitFor(2));
  close_Qiro_ZeroMQ();  // the third record is days away
  EXPECT_EQ(listener.Frames().size(), 2u);
  std::remove(path.c_str());
}

TEST_F(StandinRuntime, SyntheticMotionHandsOverEveryFrameAndUsesEverything) {
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0.0);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  const size_t cycle = 20 * 90;  // one motion cycle at 90 frames per second
  ASSERT_TRUE(listener.WaitFor(cycle));
  close_Qiro_ZeroMQ();
  std::vector<TrackingFrame> frames = listener.Frames();
  frames.resize(cycle);

  size_t turned = 0;
  int buttonsSeen = 0;
  bool padTouched = false;
  for (size_t i = 0; i < frames.size(); ++i) {
    const TrackingFrame& f = frames[i];
    turned += f.turnAround != 0;
    buttonsSeen |= f.left.buttons | f.right.buttons;
    padTouched = padTouched || f.left.padTouched != 0;
    EXPECT_NEAR(f.headPosition[1], 1.6f, 0.05f);
    // Hands in front of the head (the kit's +z) and below it.
    EXPECT_GT(f.left.position[2], f.headPosition[2]);
    EXPECT_LT(f.left.position[1], f.headPosition[1]);
    EXPECT_LT(f.left.position[0], f.right.position[0]);
    const float* q = f.left.rotation;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-4f);
    if (i > 0) {
      const TrackingFrame& p = frames[i - 1];
      EXPECT_NE(std::memcmp(f.leftAngularVelocity, p.leftAngularVelocity, 12), 0) << i;
      EXPECT_NE(std::memcmp(f.rightAngularVelocity, p.rightAngularVelocity, 12), 0) << i;
    }
    // Each hand's velocity is the rate of change of its position: the
    // difference of the neighbouring frames' positions over their 2/90 s.
    if (i > 0 && i + 1 < frames.size()) {
      const TrackingFrame &p = frames[i - 1], &n = frames[i + 1];
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(f.leftVelocity[axis], (n.left.position[axis] - p.left.position[axis]) * 45.0f,
                    1e-3f)
            << "frame " << i << ", axis " << axis;
        EXPECT_NEAR(f.rightVelocity[axis],
                    (n.right.position[axis] - p.right.position[axis]) * 45.0f, 1e-3f)
            << "frame " << i << ", axis " << axis;
      }
    }
  }
  // A turn-around phase of a few seconds in every cycle.
  EXPECT_GE(turned, 2u * 90u);
  EXPECT_LE(turned, 6u * 90u);
  EXPECT_EQ(buttonsSeen, 0x17) << "pad click, trigger, menu and grip";
  EXPECT_TRUE(padTouched);

  // The same frame numbers show the same motion on every link.
  CollectingListener again;
  SetEventListener(&again);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  ASSERT_TRUE(again.WaitFor(10));
  close_Qiro_ZeroMQ();
  EXPECT_EQ(std::memcmp(&again.Frames()[0], &frames[0], sizeof frames[0]), 0);
}

// The synthetic source's first `count` frames on a fresh link.
std::vector<TrackingFrame> SyntheticFrames(CollectingListener* listener, size_t count) {
  SetEventListener(listener);
  EXPECT_EQ(open_Qiro_ZeroMQ(), 0);
  EXPECT_TRUE(listener->WaitFor(count));
  close_Qiro_ZeroMQ();
  std::vector<TrackingFrame> frames = listener->Frames();
  frames.resize(count);
  return frames;
}

TEST_F(StandinRuntime, NoiseShakesOnlyTheHandsPositionsAndAlikeOnEveryLink) {
  EXPECT_EQ(qiro_standin_set_noise(-0.001), -1);
  EXPECT_EQ(qiro_standin_set_noise(std::nan("")), -1);
  EXPECT_EQ(qiro_standin_set_noise(HUGE_VAL), -1);
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0.0);
  const size_t count = 2000;
  CollectingListener still, shaken, again;
  const std::vector<TrackingFrame> path = SyntheticFrames(&still, count);
  ASSERT_EQ(qiro_standin_set_noise(0.002), 0);
  const std::vector<TrackingFrame> noisy = SyntheticFrames(&shaken, count);
  const std::vector<TrackingFrame> repeat = SyntheticFrames(&again, count);

  double squares[2] = {0, 0}, sums[2][3] = {{0, 0, 0}, {0, 0, 0}};
  for (size_t i = 0; i < count; ++i) {
    TrackingFrame unshaken = noisy[i];
    const QiroControllerRecord* records[2][2] = {{&noisy[i].left, &path[i].left},
                                                 {&noisy[i].right, &path[i].right}};
    for (int hand = 0; hand < 2; ++hand) {
      for (int axis = 0; axis < 3; ++axis) {
        const double d = records[hand][0]->position[axis] - records[hand][1]->position[axis];
        squares[hand] += d * d;
        sums[hand][axis] += d;
      }
    }
    std::memcpy(unshaken.left.position, path[i].left.position, sizeof unshaken.left.position);
    std::memcpy(unshaken.right.position, path[i].right.position, sizeof unshaken.right.position);
    ASSERT_EQ(std::memcmp(&unshaken, &path[i], sizeof unshaken), 0) << "frame " << i;
    ASSERT_EQ(std::memcmp(&repeat[i], &noisy[i], sizeof noisy[i]), 0) << "frame " << i;
  }
  for (int hand = 0; hand < 2; ++hand) {
    SCOPED_TRACE(hand);
    // 2 mm RMS over 2000 frames: within a tenth of it, centred on the path.
    EXPECT_NEAR(std::sqrt(squares[hand] / count), 0.002, 0.0002);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(sums[hand][axis] / count, 0.0, 0.0002);
    }
  }
}

struct ObservedCalls {
  std::mutex mutex;
  std::vector<QiroStandinCall> calls;
  std::vector<TrackingFrame> frames;
};

TEST_F(StandinRuntime, ObserversSeeEveryCallAndFrameAndCountersCount) {
  ObservedCalls observed;
  qiro_standin_set_observer(
      [](void* context, const QiroStandinCall* call) {
        auto* o = static_cast<ObservedCalls*>(context);
        std::lock_guard<std::mutex> lock(o->mutex);
        o->calls.push_back(*call);
      },
      &observed);
  qiro_standin_set_frame_observer(
      [](void* context, const TrackingFrame* frame) {
        auto* o = static_cast<ObservedCalls*>(context);
        std::lock_guard<std::mutex> lock(o->mutex);
        o->frames.push_back(*frame);
      },
      &observed);
  ASSERT_EQ(qiro_standin_configure("push"), 0);

  const uint64_t begins = qiro_standin_game_begin_notices();
  const uint64_t overs = qiro_standin_game_over_notices();
  const uint64_t pulses = qiro_standin_haptic_pulses();
  const uint64_t delivered = qiro_standin_frames_delivered();

  SetEventListener(&listener);
  EXPECT_EQ(qiro_standin_listener(), &listener);
  open_Qiro_ZeroMQ();
  notify_Qiro_GameBegin();
  notify_Qiro_GameBegin();
  set_Qiro_TriggerHapticPulse(2, 75);
  const TrackingFrame frame = NumberedFrame(7);
  ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  notify_Qiro_GameOver();
  close_Qiro_ZeroMQ();

  EXPECT_EQ(qiro_standin_game_begin_notices() - begins, 2u);
  EXPECT_EQ(qiro_standin_game_over_notices() - overs, 1u);
  EXPECT_EQ(qiro_standin_haptic_pulses() - pulses, 1u);
  EXPECT_EQ(qiro_standin_frames_delivered() - delivered, 1u);

  std::lock_guard<std::mutex> lock(observed.mutex);
  const int32_t expected[] = {
      kQiroCallSetEventListener, kQiroCallOpen,     kQiroCallGameBegin, kQiroCallGameBegin,
      kQiroCallHapticPulse,      kQiroCallGameOver, kQiroCallClose};
  ASSERT_EQ(observed.calls.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < observed.calls.size(); ++i) {
    EXPECT_EQ(observed.calls[i].kind, expected[i]) << i;
  }
  EXPECT_EQ(observed.calls[4].hand, 2);
  EXPECT_EQ(observed.calls[4].strength, 75);
  ASSERT_EQ(observed.frames.size(), 1u);
  EXPECT_EQ(std::memcmp(&observed.frames[0], &frame, sizeof frame), 0);
  qiro_standin_set_frame_observer(nullptr, nullptr);
  qiro_standin_set_observer(nullptr, nullptr);
}

TEST_F(StandinRuntime, NoListenerNoDelivery) {
  SetEventListener(nullptr);
  ASSERT_EQ(qiro_standin_configure("synthetic"), 0);
  qiro_standin_set_rate(0.0);
  const uint64_t before = qiro_standin_frames_delivered();
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  std::this_thread::sleep_for(20ms);
  SetEventListener(&listener);  // a listener set while the link is open
  ASSERT_TRUE(listener.WaitFor(5));
  close_Qiro_ZeroMQ();
  EXPECT_EQ(qiro_standin_frames_delivered() - before, listener.Count());
}

}  // namespace
