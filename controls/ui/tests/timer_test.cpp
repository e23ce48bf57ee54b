// The window-less low-priority timer.
#include "controls/ui/lowprioritytimer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/win_testing.h"

namespace {

// Counts its own ticks, so a tick that reaches the wrong object shows up in the numbers.
struct Ticker : ZEL::LowPriorityTimer {
  explicit Ticker(double s) : ZEL::LowPriorityTimer(s) {}
  void OnTimer() override { ++ticks; }
  int ticks = 0;
};

TEST(LowPriorityTimer, IntervalRoundsAndCaps) {
  const struct {
    // Halves round up: 0.0005 s is 0.5 ms and gives 1, and 1234.5 gives 1235. 3e6 s would be
    // 3,000,000,000 ms and is cut to the cap of 2147483647.
    double seconds;
    UINT ms;
  } cases[] = {{0.1, 100},     {0.0004, 0},        {0.0005, 1},
               {1.2345, 1235}, {3e6, 2147483647u}, {1e300, 2147483647u}};
  for (const auto &c : cases)
    EXPECT_EQ(ZEL::LowPriorityTimer::IntervalMs(c.seconds), c.ms) << c.seconds;
}

TEST(LowPriorityTimer, EachObjectGetsOnlyItsOwnTicks) {
  qv::testing::FakeTime time;
  Ticker idle(0);
  EXPECT_EQ(idle.GetTimerId(), 0u) << "0 seconds does not start";
  Ticker fast(0.1), slow(0.2);
  ASSERT_NE(fast.GetTimerId(), 0u);
  ASSERT_NE(slow.GetTimerId(), 0u);
  EXPECT_NE(fast.GetTimerId(), slow.GetTimerId());
  // One second in steps of 100 ms: ten ticks at 0.1 s, five at 0.2 s.
  for (int i = 0; i < 10; ++i) time.Advance(100);
  EXPECT_EQ(fast.ticks, 10);
  EXPECT_EQ(slow.ticks, 5);
  EXPECT_EQ(idle.ticks, 0);

  UINT_PTR id = fast.GetTimerId();
  EXPECT_TRUE(fast.Start(0.5));  // replaces the running timer
  // Restarting keeps the id, and only the new interval counts: 1000 / 500 = 2 ticks below.
  EXPECT_EQ(fast.GetTimerId(), id);
  fast.ticks = 0;
  for (int i = 0; i < 10; ++i) time.Advance(100);
  EXPECT_EQ(fast.ticks, 2);

  // Negative and not-a-number intervals are refused.
  EXPECT_FALSE(slow.Start(-1));
  EXPECT_FALSE(slow.Start(std::nan("")));
  {
    // Destroyed at the end of the block while its timer is running, so the later Advance would
    // reach a dead object if the destructor did not stop it.
    Ticker gone(0.1);
    time.Advance(100);
    EXPECT_EQ(gone.ticks, 1);
  }
  slow.Stop();
  slow.ticks = 0;
  time.Advance(1000);  // the destroyed and the stopped timers are silent
  EXPECT_EQ(slow.ticks, 0);
}

}  // namespace
