// The steady worker clock: its waits end at their deadline, at the real-time limit or at a ready
// descriptor, whichever comes first.
#include "receiver/worker_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "platform/event.h"

namespace veltrop {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;

TEST(SteadyWorkerClockTest, AWaitEndsNoSoonerThanItsDeadline) {
  WorkerClock& clock = WorkerClock::Steady();
  // A deadline between two milliseconds: the wait must not round it down and wake early, or
  // the worker would find its reopen not yet due and wait again at once.
  const WorkerClock::TimePoint deadline = clock.Now() + microseconds(20'400);
  EXPECT_EQ(clock.WaitForAny({}, deadline, -1), -1);
  EXPECT_GE(clock.Now(), deadline);
  EXPECT_EQ(clock.WaitForAny({}, deadline, -1), -1);  // a deadline gone by: at once
}

TEST(SteadyWorkerClockTest, TheRealTimeLimitEndsAWaitBeforeALaterDeadline) {
  WorkerClock& clock = WorkerClock::Steady();
  const WorkerClock::TimePoint deadline = clock.Now() + hours(1);
  EXPECT_EQ(clock.WaitForAny({}, deadline, 10), -1);
  EXPECT_LT(clock.Now(), deadline);
  EXPECT_EQ(clock.WaitForAny({}, std::nullopt, 10), -1);  // a limit alone
}

TEST(SteadyWorkerClockTest, AReadyDescriptorEndsTheWaitByItsIndexAndStaysReady) {
  WorkerClock& clock = WorkerClock::Steady();
  platform::Event idle, ready;
  ready.Set();
  const std::array<int, 3> fds = {idle.fd(), -1, ready.fd()};
  EXPECT_EQ(clock.WaitForAny(fds, std::nullopt, -1), 2);
  EXPECT_EQ(clock.WaitForAny(fds, clock.Now() + hours(1), -1), 2);
  EXPECT_TRUE(ready.Test());
}

}  // namespace
}  // namespace veltrop
