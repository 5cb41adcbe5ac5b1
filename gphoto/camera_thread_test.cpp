#include "gphoto/camera_thread.h"

#include <gtest/gtest.h>

#include <atomic>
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
  EXPECT_FALSE(thread.TimedOut());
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

TEST(CameraThreadTest, AJobWithoutProgressTimesOutAndLaterJobsDoNotRun) {
  CameraThread thread(200ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread.Run([&] {
    while (!thread.Cancelled()) std::this_thread::sleep_for(10ms);
  }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_TRUE(thread.Cancelled());
  std::atomic<bool> ran{false};
  EXPECT_FALSE(thread.Run([&] { ran = true; }));
  EXPECT_TRUE(thread.WaitIdle());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace veltrop::gphoto
