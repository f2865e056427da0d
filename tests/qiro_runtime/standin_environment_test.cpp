// QIRO_STANDIN_SOURCE chooses the stand-in's frame source when no test
// configured one (this program runs with it set to "push").
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "qiro_standin.h"

namespace {

class CountingListener final : public IQIROZQMEvent {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void OnTrackingFrame(const TrackingFrame*) override { count.fetch_add(1); }
  std::atomic<int> count{0};
};

TEST(StandinEnvironment, SourceComesFromTheEnvironment) {
  CountingListener listener;
  SetEventListener(&listener);
  ASSERT_EQ(open_Qiro_ZeroMQ(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(listener.count.load(), 0) << "a push source makes no frames of its own";
  TrackingFrame frame{};
  EXPECT_EQ(qiro_standin_push_frame(&frame), 0);
  EXPECT_EQ(listener.count.load(), 1);
  close_Qiro_ZeroMQ();
  SetEventListener(nullptr);
}

}  // namespace
