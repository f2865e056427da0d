// The driver under a long concurrent load: frames of random content stream
// from the tracking runtime's thread while two host threads read both
// controllers' pose and input state, and the provider goes through whole
// Init/Cleanup cycles in between, frames arriving all the while. No record
// read is ever torn: each frame's content follows from its number k, which
// travels in fields the driver passes on unchanged, so a reader can rebuild
// the whole record it should see. Sanitizers (ASan+LSan, TSan) watch the rest.
//
// Size: 20,000 frames over 10 cycles by default; QIRO_STRESS_FULL=1 gives a
// million frames over 100 cycles; QIRO_STRESS_FRAMES and QIRO_STRESS_CYCLES
// set each directly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "button_masks.h"
#include "controller.h"
#include "driver_entry.h"
#include "null_host.h"
#include "provider.h"
#include "qiro_standin.h"

namespace {

constexpr float kHead[3] = {0.25f, 1.6f, -0.5f};  // the turn centre whenever a turn begins

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  return std::strtoull(text, nullptr, 10);
}

// splitmix64: the content of frame k, from k alone.
struct Random {
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float Float() {
    return static_cast<float>(static_cast<int64_t>(Next() % 2000001) - 1000000) * 1e-5f;
  }
  uint64_t state;
};

// Frame k: every byte random except the head position (fixed, so that the
// turn centre is known) and the numbers that tell k: angular velocity x and
// pad x of each hand.
TrackingFrame MakeFrame(uint32_t k) {
  Random random(k);
  TrackingFrame frame;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&frame);
  for (size_t i = 0; i < sizeof frame; ++i) {
    bytes[i] = static_cast<unsigned char>(random.Next());
  }
  QiroControllerRecord* hands[2] = {&frame.left, &frame.right};
  float* velocity[2] = {frame.leftVelocity, frame.rightVelocity};
  float* angular[2] = {frame.leftAngularVelocity, frame.rightAngularVelocity};
  for (int h = 0; h < 2; ++h) {
    QiroControllerRecord& hand = *hands[h];
    for (float& p : hand.position) {
      p = random.Float();
    }
    for (float& r : hand.rotation) {
      r = random.Float();
    }
    hand.buttons = static_cast<int32_t>(random.Next());
    hand.padTouched = static_cast<int32_t>(random.Next() % 3);
    hand.pad[0] = static_cast<float>(k) + 0.5f * static_cast<float>(h);
    hand.pad[1] = random.Float();
    for (int i = 0; i < 3; ++i) {
      velocity[h][i] = random.Float();
    }
    angular[h][0] = static_cast<float>(k) + 0.5f * static_cast<float>(h);
    angular[h][1] = random.Float();
    angular[h][2] = random.Float();
  }
  for (int i = 0; i < 3; ++i) {
    frame.headPosition[i] = kHead[i];
  }
  frame.turnAround = (random.Next() % 4 == 0) ? static_cast<uint8_t>(1 + random.Next() % 255) : 0;
  return frame;
}

// The frame number a record tells, for hand h (0 left, 1 right).
uint32_t FrameNumber(float told, int h) {
  return static_cast<uint32_t>(told - 0.5f * static_cast<float>(h));
}

// The pose that hand h of frame k must give: while turned, the position
// mirrored through the turn centre and the rotation turned half round the
// vertical axis, then the host's axes.
vr::PoseRecord ExpectedPose(uint32_t k, int h) {
  TrackingFrame frame = MakeFrame(k);
  QiroControllerRecord hand = h == 0 ? frame.left : frame.right;
  float velocity[3];
  std::memcpy(velocity, h == 0 ? frame.leftVelocity : frame.rightVelocity, sizeof velocity);
  const float* angular = h == 0 ? frame.leftAngularVelocity : frame.rightAngularVelocity;
  if (frame.turnAround != 0) {
    hand.position[0] = 2.0f * kHead[0] - hand.position[0];
    hand.position[2] = 2.0f * kHead[2] - hand.position[2];
    // A half turn about y, worked out by hand: the quaternion (x, y, z, w)
    // becomes (z, w, -x, -y).
    const QiroControllerRecord before = hand;
    hand.rotation[0] = before.rotation[2];
    hand.rotation[1] = before.rotation[3];
    hand.rotation[2] = -before.rotation[0];
    hand.rotation[3] = -before.rotation[1];
    velocity[0] = -velocity[0];
    velocity[2] = -velocity[2];
  }
  vr::PoseRecord pose = qiro::InitialPose();
  pose.trackingResult = 200;
  pose.poseValid = 1;
  pose.connected = 1;
  pose.position[0] = hand.position[0];
  pose.position[1] = hand.position[1];
  pose.position[2] = -static_cast<double>(hand.position[2]);
  pose.rotation[0] = -static_cast<double>(hand.rotation[3]);
  pose.rotation[1] = hand.rotation[0];
  pose.rotation[2] = hand.rotation[1];
  pose.rotation[3] = -static_cast<double>(hand.rotation[2]);
  for (int i = 0; i < 3; ++i) {
    pose.velocity[i] = velocity[i];
    pose.angularVelocity[i] = angular[i];
  }
  return pose;
}

bool SamePose(const vr::PoseRecord& a, const vr::PoseRecord& b) {
  // Field by field with ==, so that a zero's sign does not count.
  auto same = [](const double* x, const double* y, int n) {
    for (int i = 0; i < n; ++i) {
      if (!(x[i] == y[i])) {
        return false;
      }
    }
    return true;
  };
  return a.timeOffset == b.timeOffset &&
         same(a.worldFromDriverRotation, b.worldFromDriverRotation, 4) &&
         same(a.worldFromDriverTranslation, b.worldFromDriverTranslation, 3) &&
         same(a.driverFromHeadRotation, b.driverFromHeadRotation, 4) &&
         same(a.driverFromHeadTranslation, b.driverFromHeadTranslation, 3) &&
         same(a.position, b.position, 3) && same(a.velocity, b.velocity, 3) &&
         same(a.acceleration, b.acceleration, 3) && same(a.rotation, b.rotation, 4) &&
         same(a.angularVelocity, b.angularVelocity, 3) &&
         same(a.angularAcceleration, b.angularAcceleration, 3) &&
         a.trackingResult == b.trackingResult && a.poseValid == b.poseValid &&
         a.driftFlag == b.driftFlag && a.headModelFlag == b.headModelFlag &&
         a.connected == b.connected;
}

bool PoseIsWhole(const vr::PoseRecord& pose, int h) {
  if (pose.poseValid == 0) {
    return SamePose(pose, qiro::InitialPose());  // no update yet
  }
  return SamePose(pose,
                  ExpectedPose(FrameNumber(static_cast<float>(pose.angularVelocity[0]), h), h));
}

bool InputIsWhole(const vr::InputStateRecord& state, int h) {
  if (state.packetNumber == 0) {
    const vr::InputStateRecord zero{};
    return std::memcmp(&state, &zero, sizeof state) == 0;
  }
  const TrackingFrame frame = MakeFrame(FrameNumber(state.axes[0].x, h));
  const QiroControllerRecord& hand = h == 0 ? frame.left : frame.right;
  const uint32_t bits = static_cast<uint32_t>(hand.buttons);
  const uint64_t pressed = test_support::kPressedForButtonBits[bits & 0x1Fu];
  const uint64_t touched = pressed | (hand.padTouched != 0 ? uint64_t{1} << 32 : 0);
  bool rest = true;
  for (int a = 2; a < 5; ++a) {
    rest = rest && state.axes[a].x == 0.0f && state.axes[a].y == 0.0f;
  }
  return state.pressedButtons == pressed && state.touchedButtons == touched &&
         state.axes[0].y == hand.pad[1] && state.axes[1].x == ((bits & 0x02u) ? 1.0f : 0.0f) &&
         state.axes[1].y == 0.0f && rest;
}

quality::NullHost& ProcessHost() {
  static quality::NullHost* host = new quality::NullHost();  // the driver's log sink for good
  return *host;
}

TEST(DriverStress, RandomFramesReadersAndInitCleanupCycles) {
  const bool full = EnvNumber("QIRO_STRESS_FULL", 0) != 0;
  const uint64_t frames = EnvNumber("QIRO_STRESS_FRAMES", full ? 1000000 : 20000);
  const uint64_t cycles = EnvNumber("QIRO_STRESS_CYCLES", full ? 100 : 10);
  ASSERT_GT(cycles, 0u);
  const uint64_t perCycle = (frames + cycles - 1) / cycles;

  quality::NullHost& host = ProcessHost();
  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  ASSERT_EQ(qiro_standin_configure("push"), 0);

  // The tracking runtime's side: frames 1, 2, 3, ... pushed whenever the
  // link is open (before, between and after the cycles' Init and Cleanup).
  std::atomic<bool> stopPushing{false};
  std::atomic<uint64_t> delivered{0};
  std::thread pusher([&] {
    uint32_t k = 1;
    TrackingFrame frame = MakeFrame(k);
    while (!stopPushing.load(std::memory_order_acquire)) {
      if (qiro_standin_push_frame(&frame) == 0) {
        delivered.fetch_add(1, std::memory_order_release);
        frame = MakeFrame(++k);
      } else {
        std::this_thread::yield();  // link closed: between cycles
      }
    }
  });

  std::atomic<uint64_t> torn{0}, reads{0};
  for (uint64_t cycle = 0; cycle < cycles; ++cycle) {
    ASSERT_EQ(provider.Init(host.Context()), 0) << "cycle " << cycle;
    vr::ITrackedDeviceServerDriver* devices[2] = {host.Announced(0), host.Announced(1)};
    ASSERT_EQ(devices[0], static_cast<vr::ITrackedDeviceServerDriver*>(provider.LeftController()));
    ASSERT_EQ(devices[1], static_cast<vr::ITrackedDeviceServerDriver*>(provider.RightController()));
    vr::IVRControllerComponent* components[2];
    for (int h = 0; h < 2; ++h) {
      components[h] = static_cast<vr::IVRControllerComponent*>(
          devices[h]->FindComponent(vr::kControllerComponentVersion));
      ASSERT_NE(components[h], nullptr);
    }

    std::atomic<bool> stopReading{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
      readers.emplace_back([&, r] {
        uint64_t n = 0;
        // Reading before activation is allowed too: the records are there.
        // At least one round, however late the thread was scheduled.
        do {
          for (int h = 0; h < 2; ++h) {
            const int hand = (h + r) & 1;
            if (!PoseIsWhole(vr::CurrentPoseOf(*devices[hand]), hand)) {
              torn.fetch_add(1);
            }
            if (!InputIsWhole(vr::CurrentInputStateOf(*components[hand]), hand)) {
              torn.fetch_add(1);
            }
            n += 2;
          }
        } while (!stopReading.load(std::memory_order_acquire));
        reads.fetch_add(n);
      });
    }
    devices[0]->OnActivate(static_cast<uint32_t>(2 * cycle + 1));
    devices[1]->OnActivate(static_cast<uint32_t>(2 * cycle + 2));

    const uint64_t target = (cycle + 1) * perCycle;
    while (delivered.load(std::memory_order_acquire) < target) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stopReading.store(true, std::memory_order_release);
    for (std::thread& reader : readers) {
      reader.join();  // the host stops reading first
    }
    provider.Cleanup();
    ASSERT_EQ(provider.LeftController(), nullptr);
  }
  stopPushing.store(true, std::memory_order_release);
  pusher.join();

  EXPECT_EQ(torn.load(), 0u) << "torn records among " << reads.load() << " reads";
  EXPECT_GE(delivered.load(), frames);
  EXPECT_GT(reads.load(), 0u);
  std::printf(
      "stress: %llu frames delivered, %llu cycles, %llu record reads, %llu poses and "
      "%llu events reached the host\n",
      static_cast<unsigned long long>(delivered.load()), static_cast<unsigned long long>(cycles),
      static_cast<unsigned long long>(reads.load()), static_cast<unsigned long long>(host.Poses()),
      static_cast<unsigned long long>(host.Events()));
}

}  // namespace
