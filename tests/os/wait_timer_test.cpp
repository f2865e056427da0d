// The wait timer (Windows): whichever timer the system gives — a
// high-resolution one, a plain one, none — a wait lasts at least as long as
// asked, measured by the performance counter, a clock the timer does not
// use. (Only the lower bound: how much longer a busy machine takes is no
// fault.)
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "wait_timer.h"

namespace {

int64_t NowIn100ns() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<int64_t>(static_cast<double>(count.QuadPart) * 1e7 /
                              static_cast<double>(frequency.QuadPart));
}

TEST(WaitTimer, EveryKindWaitsAtLeastAsLongAsAsked) {
  const struct {
    const char* name;
    os::WaitTimer::Kind kind;
  } cases[] = {
      {"high-resolution timer", os::WaitTimer::Kind::kBest},
      {"plain timer", os::WaitTimer::Kind::kPlain},
      {"no timer", os::WaitTimer::Kind::kNone},
  };
  for (const auto& c : cases) {
    os::WaitTimer timer(c.kind);
    const int64_t ticks = 200000;  // 20 ms
    const int64_t start = NowIn100ns();
    timer.Sleep100ns(ticks);
    // 1 ms of leeway for the two clocks' granularity.
    EXPECT_GE(NowIn100ns() - start, ticks - 10000) << c.name;
  }
}

}  // namespace
