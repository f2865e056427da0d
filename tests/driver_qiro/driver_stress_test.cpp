// The driver under a long concurrent load: frames of random content stream
// from the tracking runtime's thread while two host threads read both
// controllers' pose and input state, and the provider goes through whole
// Init/Cleanup cycles in between, frames arriving all the while. No record
// read is ever torn: each frame tells its number n in fields the driver
// passes on unchanged, and the whole record a reader sees must equal the one
// a single-threaded run of the same frames left after frame n. Hand-worked
// frames check that reference run itself. Sanitizers (ASan+LSan, TSan) watch
// the rest.
//
// Size: 20,000 frames over 10 cycles by default; QIRO_STRESS_FULL=1 gives a
// million frames over 100 cycles; QIRO_STRESS_FRAMES and QIRO_STRESS_CYCLES
// set each directly.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
// The runtime's thread pushes frames 1..kDistinctFrames round and round.
constexpr uint32_t kDistinctFrames = 4096;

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
// turn centre is known), the numbers that tell k (angular velocity x and pad
// x of each hand) and each hand's rotation, random but of unit length.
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
    // Random, but a rotation: the driver hands over no other.
    double length = 0.0;
    double rotation[4];
    for (double& r : rotation) {
      r = static_cast<double>(random.Float());
      length += r * r;
    }
    length = std::sqrt(length);
    for (int i = 0; i < 4; ++i) {
      hand.rotation[i] = static_cast<float>(length > 0.0 ? rotation[i] / length : i == 3);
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

// The packet number counts the updates since activation, which differs
// between runs; every other field follows from the frame.
bool SameInput(const vr::InputStateRecord& a, const vr::InputStateRecord& b) {
  bool axes = true;
  for (int i = 0; i < 5; ++i) {
    axes = axes && a.axes[i].x == b.axes[i].x && a.axes[i].y == b.axes[i].y;
  }
  return a.pressedButtons == b.pressedButtons && a.touchedButtons == b.touchedButtons && axes;
}

// The records each hand must show: before any update, and after each of the
// distinct frames 1..kDistinctFrames.
struct Reference {
  vr::PoseRecord initialPose[2];
  vr::InputStateRecord initialInput[2];
  std::vector<vr::PoseRecord> pose[2];  // [h][n - 1]
  std::vector<vr::InputStateRecord> input[2];
};

bool PoseIsWhole(const Reference& reference, const vr::PoseRecord& pose, int h) {
  if (pose.poseValid == 0) {
    return SamePose(pose, reference.initialPose[h]);  // no update yet
  }
  const uint32_t n = FrameNumber(static_cast<float>(pose.angularVelocity[0]), h);
  return n >= 1 && n <= kDistinctFrames && SamePose(pose, reference.pose[h][n - 1]);
}

bool InputIsWhole(const Reference& reference, const vr::InputStateRecord& state, int h) {
  if (state.packetNumber == 0) {
    return SameInput(state, reference.initialInput[h]);
  }
  const uint32_t n = FrameNumber(state.axes[0].x, h);
  return n >= 1 && n <= kDistinctFrames && SameInput(state, reference.input[h][n - 1]);
}

// The two controllers of a fresh Init, as the host sees them.
struct Controllers {
  vr::ITrackedDeviceServerDriver* devices[2];
  vr::IVRControllerComponent* components[2];
};

Controllers Announced(quality::NullHost& host) {
  Controllers c{};
  for (int h = 0; h < 2; ++h) {
    c.devices[h] = host.Announced(h);
    if (c.devices[h] != nullptr) {
      c.components[h] = static_cast<vr::IVRControllerComponent*>(
          c.devices[h]->FindComponent(vr::kControllerComponentVersion));
    }
  }
  return c;
}

quality::NullHost& ProcessHost() {
  static quality::NullHost* host = new quality::NullHost();  // the driver's log sink for good
  return *host;
}

// Pushes one frame and returns what both hands show after it, one thread
// doing everything (a pushed frame has been handled when the push returns).
void PushAndRead(const TrackingFrame& frame, const Controllers& c, vr::PoseRecord pose[2],
                 vr::InputStateRecord input[2]) {
  ASSERT_EQ(qiro_standin_push_frame(&frame), 0);
  for (int h = 0; h < 2; ++h) {
    pose[h] = vr::CurrentPoseOf(*c.devices[h]);
    input[h] = vr::CurrentInputStateOf(*c.components[h]);
  }
}

// The expectation for the concurrent run: the same frames through the same
// driver with no other thread reading, so nothing can be torn.
void RunReference(Reference& reference) {
  quality::NullHost& host = ProcessHost();
  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  ASSERT_EQ(provider.Init(host.Context()), 0);
  const Controllers c = Announced(host);
  for (int h = 0; h < 2; ++h) {
    ASSERT_NE(c.components[h], nullptr);
    reference.initialPose[h] = vr::CurrentPoseOf(*c.devices[h]);
    reference.initialInput[h] = vr::CurrentInputStateOf(*c.components[h]);
    reference.pose[h].resize(kDistinctFrames);
    reference.input[h].resize(kDistinctFrames);
  }
  c.devices[0]->OnActivate(1);
  c.devices[1]->OnActivate(2);
  for (uint32_t n = 1; n <= kDistinctFrames; ++n) {
    vr::PoseRecord pose[2];
    vr::InputStateRecord input[2];
    PushAndRead(MakeFrame(n), c, pose, input);
    for (int h = 0; h < 2; ++h) {
      reference.pose[h][n - 1] = pose[h];
      reference.input[h][n - 1] = input[h];
    }
  }
  provider.Cleanup();
}

// Hand-worked cases for what the reference run relies on: the host's axes
// (z and the rotation's w and z negated, scalar first), the half turn about
// the head (x and z mirrored through it, the rotation (x, y, z, w) turned to
// (z, w, -x, -y), the velocity's x and z negated) and the button map.
struct LiteralCase {
  const char* name;
  uint8_t turnAround;
  float position[3];
  float rotation[4];  // x, y, z, w as the frame stores it
  float velocity[3];
  double hostPosition[3];
  double hostRotation[4];  // w, x, y, z in the host's axes
  double hostVelocity[3];
};

// With x, y, z = 0.1, 0.3, 0.5 a rotation of unit length (the driver refuses
// others): four different sizes, so that a swap of two shows.
constexpr float kW = 0.8062258f;  // sqrt(1 - 0.01 - 0.09 - 0.25)

const LiteralCase kLiteralCases[] = {
    {"straight",
     0,
     {1.0f, 2.0f, 3.0f},
     {0.1f, 0.3f, 0.5f, kW},
     {0.5f, -0.25f, 1.0f},
     {1.0, 2.0, -3.0},
     {-double{kW}, double{0.1f}, double{0.3f}, -0.5},
     {0.5, -0.25, 1.0}},
    // Head at (0.25, 1.6, -0.5): x 2*0.25-1 = -0.5, z 2*(-0.5)-3 = -4.
    {"turned",
     7,
     {1.0f, 2.0f, 3.0f},
     {0.1f, 0.3f, 0.5f, kW},
     {0.5f, -0.25f, 1.0f},
     {-0.5, 2.0, 4.0},
     {double{0.3f}, 0.5, double{kW}, double{0.1f}},
     {-0.5, -0.25, -1.0}},
    {"turned, behind the head",
     1,
     {0.0f, 1.0f, -2.0f},
     {0.0f, 0.0f, 0.0f, 1.0f},
     {0.0f, 0.0f, 2.0f},
     {0.5, 1.0, -1.0},
     {0.0, 0.0, 1.0, 0.0},
     {0.0, 0.0, -2.0}},
    {"straight again",
     0,
     {0.0f, 1.0f, -2.0f},
     {0.0f, 0.0f, 0.0f, 1.0f},
     {0.0f, 0.0f, 2.0f},
     {0.0, 1.0, 2.0},
     {-1.0, 0.0, 0.0, -0.0},
     {0.0, 0.0, 2.0}},
};

TEST(DriverStress, HandWorkedFramesGiveHandWorkedRecords) {
  quality::NullHost& host = ProcessHost();
  qiro::QIROServerDriver& provider = qiro::ServerDriver();
  ASSERT_EQ(qiro_standin_configure("push"), 0);
  ASSERT_EQ(provider.Init(host.Context()), 0);
  const Controllers c = Announced(host);
  ASSERT_NE(c.components[0], nullptr);
  ASSERT_NE(c.components[1], nullptr);
  c.devices[0]->OnActivate(1);
  c.devices[1]->OnActivate(2);

  float told = 1.0f;  // a new angular velocity each frame, so each is handed over
  for (const LiteralCase& literal : kLiteralCases) {
    SCOPED_TRACE(literal.name);
    TrackingFrame frame = MakeFrame(1);
    for (int i = 0; i < 3; ++i) {
      frame.headPosition[i] = kHead[i];
    }
    frame.turnAround = literal.turnAround;
    for (QiroControllerRecord* hand : {&frame.left, &frame.right}) {
      std::memcpy(hand->position, literal.position, sizeof hand->position);
      std::memcpy(hand->rotation, literal.rotation, sizeof hand->rotation);
    }
    std::memcpy(frame.leftVelocity, literal.velocity, sizeof frame.leftVelocity);
    std::memcpy(frame.rightVelocity, literal.velocity, sizeof frame.rightVelocity);
    frame.leftAngularVelocity[0] = frame.rightAngularVelocity[0] = told;
    told += 1.0f;
    vr::PoseRecord pose[2];
    vr::InputStateRecord input[2];
    PushAndRead(frame, c, pose, input);
    for (int h = 0; h < 2; ++h) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pose[h].position[i], literal.hostPosition[i]) << "hand " << h << " " << i;
        EXPECT_EQ(pose[h].velocity[i], literal.hostVelocity[i]) << "hand " << h << " " << i;
      }
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pose[h].rotation[i], literal.hostRotation[i]) << "hand " << h << " " << i;
      }
    }
  }

  // Every combination of the five button bits, with the pad touched or not.
  for (uint32_t bits = 0; bits < 32; ++bits) {
    TrackingFrame frame = MakeFrame(1);
    frame.turnAround = 0;
    frame.left.buttons = frame.right.buttons = static_cast<int32_t>(bits);
    frame.left.padTouched = frame.right.padTouched = static_cast<int32_t>(bits & 1u);
    frame.leftAngularVelocity[0] = frame.rightAngularVelocity[0] = told;
    told += 1.0f;
    vr::PoseRecord pose[2];
    vr::InputStateRecord input[2];
    PushAndRead(frame, c, pose, input);
    const uint64_t pressed = test_support::kPressedForButtonBits[bits];
    for (int h = 0; h < 2; ++h) {
      EXPECT_EQ(input[h].pressedButtons, pressed) << "bits " << bits;
      EXPECT_EQ(input[h].touchedButtons, pressed | ((bits & 1u) ? uint64_t{1} << 32 : 0))
          << "bits " << bits;
      EXPECT_EQ(input[h].axes[1].x, (bits & 0x02u) ? 1.0f : 0.0f) << "bits " << bits;
    }
  }
  provider.Cleanup();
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
  Reference reference;
  RunReference(reference);
  if (HasFatalFailure()) {
    return;
  }

  // The tracking runtime's side: frames 1, 2, 3, ... pushed whenever the
  // link is open (before, between and after the cycles' Init and Cleanup).
  std::atomic<bool> stopPushing{false};
  std::atomic<uint64_t> delivered{0};
  std::thread pusher([&] {
    uint32_t n = 1;
    TrackingFrame frame = MakeFrame(n);
    while (!stopPushing.load(std::memory_order_acquire)) {
      if (qiro_standin_push_frame(&frame) == 0) {
        delivered.fetch_add(1, std::memory_order_release);
        n = n % kDistinctFrames + 1;
        frame = MakeFrame(n);
      } else {
        std::this_thread::yield();  // link closed: between cycles
      }
    }
  });

  std::atomic<uint64_t> torn{0}, reads{0};
  for (uint64_t cycle = 0; cycle < cycles; ++cycle) {
    ASSERT_EQ(provider.Init(host.Context()), 0) << "cycle " << cycle;
    const Controllers c = Announced(host);
    vr::ITrackedDeviceServerDriver* const* devices = c.devices;
    ASSERT_EQ(devices[0], static_cast<vr::ITrackedDeviceServerDriver*>(provider.LeftController()));
    ASSERT_EQ(devices[1], static_cast<vr::ITrackedDeviceServerDriver*>(provider.RightController()));
    for (int h = 0; h < 2; ++h) {
      ASSERT_NE(c.components[h], nullptr);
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
            if (!PoseIsWhole(reference, vr::CurrentPoseOf(*c.devices[hand]), hand)) {
              torn.fetch_add(1);
            }
            if (!InputIsWhole(reference, vr::CurrentInputStateOf(*c.components[hand]), hand)) {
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
