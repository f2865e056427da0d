// The watchdog's cost: CPU time the process uses while the watchdog provider
// watches for the given number of seconds (default 10), as a share of one
// core. The main thread only sleeps meanwhile, so the process's CPU time is
// the watchdog thread's (plus a start-up constant, measured before).
//
//   watchdog_cpu [seconds] [--fake-keys] [--pause-only]
// The key source is the platform's (GetAsyncKeyState on Windows) unless
// --fake-keys replaces it with one that never reports a press; both count
// the loop's passes. --pause-only runs, instead of the watchdog, a bare
// thread that does nothing but the watchdog's 500 us pause: the floor that
// the poll rate alone costs on this system.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "null_host.h"
#include "platform.h"
#include "process_time.h"
#include "wait_timer.h"
#include "watchdog.h"

namespace {

std::atomic<uint64_t> g_passes{0};

int16_t RealKeys(int key) {
  g_passes.fetch_add(1, std::memory_order_relaxed);
  return qiro::platform::AsyncKeyState(key);
}

int16_t FakeKeys(int) {
  g_passes.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  bool fake = false;
  bool pauseOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fake-keys") == 0) {
      fake = true;
    } else if (std::strcmp(argv[i], "--pause-only") == 0) {
      pauseOnly = true;
    } else {
      seconds = std::atof(argv[i]);
    }
  }
  if (seconds <= 0.0) {
    seconds = 10.0;
  }

  static quality::NullHost host;
  static qiro::CClientDriver watchdog;
  qiro::SetKeyStateSource(fake ? &FakeKeys : &RealKeys);

  const double cpuBefore = os::ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (pauseOnly) {
    std::atomic<bool> stop{false};
    std::thread bare([&] {
      os::WaitTimer timer;
      while (!stop.load(std::memory_order_acquire)) {
        g_passes.fetch_add(1, std::memory_order_relaxed);
        timer.Sleep100ns(qiro::kPollPauseTicks);
      }
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true, std::memory_order_release);
    bare.join();
  } else {
    if (watchdog.Init(host.Context()) != 0) {
      std::printf("watchdog Init failed\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    watchdog.Cleanup();
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = os::ProcessCpuSeconds() - cpuBefore;

  std::printf("watchdog_cpu: %s, %.1f s watched\n",
              pauseOnly ? "the pause alone"
              : fake    ? "key source fake"
                        : "key source platform",
              wall);
  std::printf("  passes: %llu (%.0f per second; the pause asks for 2000)\n",
              static_cast<unsigned long long>(g_passes.load()),
              static_cast<double>(g_passes.load()) / wall);
  std::printf("  CPU time: %.3f s = %.2f%% of one core (target < 2%%)\n", cpu, 100.0 * cpu / wall);
  std::printf("  wake-ups: %llu\n", static_cast<unsigned long long>(host.Wakes()));
  return 0;
}
