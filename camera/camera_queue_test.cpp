// The camera queue's order and its work signal.
#include "camera/camera_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace veltrop {
namespace {

TEST(CameraQueueTest, CommandsAndJobsComeOutOldestFirstEachInItsOwnQueue) {
  CameraQueue queue;
  std::vector<int> ran;
  queue.Enqueue("A");
  queue.PushFollowUp([&ran] { ran.push_back(1); });
  queue.Enqueue("B");
  queue.PushFollowUp([&ran] { ran.push_back(2); });
  EXPECT_TRUE(queue.HasWork());
  EXPECT_EQ(queue.QueuedCommands(), 2u);
  while (std::optional<CameraQueue::Job> job = queue.TakeFollowUp()) (*job)();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.TakeCommand(), "A");
  EXPECT_EQ(queue.TakeCommand(), "B");
  EXPECT_EQ(queue.TakeCommand(), std::nullopt);
  EXPECT_FALSE(queue.HasWork());
}

// A job pushed from another thread ends the worker's wait as a command does; the stop ends it
// for good and releases a worker still waiting for its start.
TEST(CameraQueueTest, WorkAndTheStopEndTheWorkersWait) {
  CameraQueue queue;
  queue.TakeCommand();  // clears the work signal
  std::thread other([&queue] { queue.PushFollowUp([] {}); });
  queue.WaitForCommand();  // returns once the job is there
  other.join();
  EXPECT_TRUE(queue.TakeFollowUp().has_value());
  EXPECT_FALSE(queue.StopSignalled());
  queue.SignalStop();
  queue.WaitForStart();
  queue.WaitForCommand();
  EXPECT_TRUE(queue.StopSignalled());
  EXPECT_TRUE(queue.WaitForStop(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace veltrop
