#include "gphoto/camera_thread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace veltrop::gphoto {
namespace {

using namespace std::chrono_literals;

TEST(CameraThreadTest, JobsRunInOrderOnOneThread) {
  CameraThread thread(10s);
  std::vector<int> order;
  std::thread::id where;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(thread.Run([&, i] {
      order.push_back(i);
      where = std::this_thread::get_id();
    }));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_FALSE(thread.Busy());
}

TEST(CameraThreadTest, ProgressKeepsALongJobAlive) {
  CameraThread thread(1s);
  EXPECT_TRUE(thread.Run([&] {
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(50ms);
      thread.Progress();
    }
  }));
}

// A job that works on the processor (libgphoto2 listing a folder of 100,000 pictures) shows
// progress by that alone; one that sleeps as long without a sign is given up (below).
TEST(CameraThreadTest, AJobWorkingOnTheProcessorOutlivesTheLimit) {
  CameraThread thread(300ms);
  bool ended = false;
  EXPECT_TRUE(thread.Run([&] {
    const auto until = std::chrono::steady_clock::now() + 1200ms;
    volatile unsigned sum = 0;
    while (std::chrono::steady_clock::now() < until && !thread.Cancelled()) sum = sum + 1;
    ended = !thread.Cancelled();
  }));
  EXPECT_TRUE(ended);
}

// A job stuck in a system call that never returns by itself (a driver waiting for an event that
// never comes): cancelled and interrupted, it has ended when Run() gives up, and the thread takes
// the next job.
TEST(CameraThreadTest, AJobBlockedInASystemCallIsInterruptedBeforeRunGivesUp) {
  CameraThread thread(400ms);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::atomic<int> error{0};
  EXPECT_FALSE(thread.Run([&] {
    pollfd wait{fds[0], POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR && !thread.Cancelled()) {
    }
    error = errno;
  }));
  EXPECT_FALSE(thread.Busy());
  EXPECT_EQ(error, EINTR);
  bool ran = false;
  EXPECT_TRUE(thread.Run([&] { ran = true; }));
  EXPECT_TRUE(ran);
  ::close(fds[0]);
  ::close(fds[1]);
}

// A job that ignores both: Run() gives up at the limit all the same, and the thread takes no job
// until that one ended.
TEST(CameraThreadTest, AJobThatIgnoresCancellationKeepsTheThreadBusyUntilItEnds) {
  CameraThread thread(200ms);
  std::atomic<bool> release{false};
  EXPECT_FALSE(thread.Run([&] {
    while (!release) std::this_thread::sleep_for(5ms);
  }));
  EXPECT_TRUE(thread.Cancelled());
  EXPECT_TRUE(thread.Busy());
  bool ran = false;
  EXPECT_FALSE(thread.Run([&] { ran = true; }));
  EXPECT_FALSE(ran);
  release = true;
  while (thread.Busy()) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(thread.Run([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(thread.Cancelled());
}

TEST(CameraThreadTest, CancelFromAnotherThreadEndsTheJobInProgress) {
  CameraThread thread(60s);
  std::atomic<bool> started{false};
  std::thread other([&] {
    while (!started) std::this_thread::sleep_for(1ms);
    thread.Cancel();
  });
  EXPECT_TRUE(thread.Run([&] {
    started = true;
    while (!thread.Cancelled()) std::this_thread::sleep_for(1ms);
  }));
  other.join();
}

}  // namespace
}  // namespace veltrop::gphoto
