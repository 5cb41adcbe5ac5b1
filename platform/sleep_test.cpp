#include "platform/sleep.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testing/recording_main_window.h"

namespace veltrop::platform {
namespace {

// The timer slack of thread `tid` in nanoseconds, as another thread sees it; -1 unreadable.
long TimerSlackOf(pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(tid) + "/timerslack_ns");
  long slack = -1;
  in >> slack;
  return in ? slack : -1;
}

// A pause runs with the least timer slack, so that it ends as close to its length as the kernel
// allows, and the thread gets its own slack back afterwards.
TEST(SleepTest, APauseHasTheLeastTimerSlackAndGivesTheThreadsOwnBack) {
  std::atomic<pid_t> sleeper{0};
  std::atomic<bool> done{false};
  constexpr unsigned long kOwnSlack = 200000;
  std::thread thread([&] {
    ::prctl(PR_SET_TIMERSLACK, kOwnSlack, 0, 0, 0);
    sleeper = ::gettid();
    SleepMs(300);
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), static_cast<int>(kOwnSlack));
    done = true;
  });
  EXPECT_TRUE(
      testkit::WaitUntil([&] { return done || (sleeper != 0 && TimerSlackOf(sleeper) == 1); },
                         std::chrono::seconds(20)));
  EXPECT_FALSE(done) << "the sleep ended without its slack ever seen at its least";
  thread.join();
}

}  // namespace
}  // namespace veltrop::platform
